#include "ui/failure_words.h"

#include <string>

#include "text/gbk_literal.h"

namespace lumivo {
namespace {

using namespace literals;

struct ReasonWords {
  int exitCode;       // curl's number, as RequestReport gives it
  const char* words;  // GBK
};
constexpr ReasonWords kReasonWords[] = {
    {1, "不支持的地址类型"_gbk},
    {3, "地址的写法不对"_gbk},
    {6, "找不到服务器"_gbk},
    {7, "未能连接服务器"_gbk},
    {18, "服务器的回答不完整"_gbk},
    {23, "回答被中途放弃"_gbk},
    {28, "连接超时"_gbk},
    {35, "安全连接失败"_gbk},
    {42, "请求已取消"_gbk},
    {47, "重定向次数太多"_gbk},
    {52, "服务器没有回答"_gbk},
    {56, "接收回答时连接中断"_gbk},
    {60, "服务器的证书不可信"_gbk},
    {63, "回答太大"_gbk},
};

}  // namespace

Text FailureReasonWords(const RequestReport& report) {
  if (report.Failed()) {
    for (const ReasonWords& entry : kReasonWords) {
      if (entry.exitCode == report.exitCode) return Text(entry.words);
    }
    return ConcatText({"请求出错（错误 "_gbk, Text(std::to_string(report.exitCode)), "）"_gbk});
  }
  if (report.status >= 400) {
    return ConcatText({"服务器返回 "_gbk, Text(std::to_string(report.status))});
  }
  return Text();
}

}  // namespace lumivo

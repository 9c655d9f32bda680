#include "text/fatal.h"

#include <string>

#include "text/fatal_exit.h"
#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

Text ComposeFatalReport(int code, const Text& message) {
  std::string report = "运行时出错!\r\n\r\n"_gbk;
  if (code != 0) {
    report += "错误代码："_gbk;
    report += std::to_string(code);
    report += "\r\n\r\n";
  }
  if (TextLength(message) > 0) {
    report += "错误信息："_gbk;
    report += message.View();
    report += "\r\n";
  }
  return Text(std::string_view(report));
}

void FatalRuntimeError(int code, const Text& message) {
  ShowReportAndExit(ComposeFatalReport(code, message));
}

void ComposeOutOfMemoryMessage(std::size_t size, char (&out)[64]) {
  const std::string_view head = "分配 "_gbk;
  const std::string_view tail = " 字节内存失败!"_gbk;
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size > 0);
  std::size_t o = 0;
  for (char c : head) out[o++] = c;
  while (n > 0) out[o++] = digits[--n];
  for (char c : tail) out[o++] = c;
  out[o] = '\0';
}

void FatalOutOfMemory(std::size_t size) {
  char message[64];
  ComposeOutOfMemoryMessage(size, message);
  FatalRuntimeError(0, Text(message));
}

void FatalMissingFunction(const char* library, const char* function) {
  std::string message;
  if (library != nullptr) {
    message = "无法找到指定DLL库文件“"_gbk;
    message += library;
    message += "”中的输出命令“"_gbk;
  } else {
    message = "无法找到指定DLL库文件中的输出命令“"_gbk;
  }
  message += function;
  message += "”"_gbk;
  FatalRuntimeError(0, Text(std::string_view(message)));
}

}  // namespace lumivo

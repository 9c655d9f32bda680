#include "text/fatal.h"

#include <atomic>
#include <string>
#include <string_view>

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

namespace {

// Appends to a fixed buffer, keeping room for the terminating zero byte.
struct FixedWriter {
  char* out;
  std::size_t capacity;
  std::size_t used = 0;

  void Put(std::string_view bytes) {
    for (char c : bytes) {
      if (used + 1 < capacity) out[used++] = c;
    }
    out[used] = '\0';
  }
  void PutNumber(std::size_t n) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (count > 0) Put(std::string_view(&digits[--count], 1));
  }
};

// The pieces of the report in each encoding; the UTF-8 ones are the source's own bytes.
struct OutOfMemoryPieces {
  std::string_view head;     // the report's first line and the message's label
  std::string_view before;   // before the size
  std::string_view after;    // after the size
};

std::string_view Utf8Bytes(std::u8string_view s) {
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

OutOfMemoryPieces PiecesIn(ReportEncoding encoding) {
  if (encoding == ReportEncoding::kGbk) {
    return {"运行时出错!\r\n\r\n错误信息："_gbk, "分配 "_gbk, " 字节内存失败!\r\n"_gbk};
  }
  return {Utf8Bytes(u8"运行时出错!\r\n\r\n错误信息："), Utf8Bytes(u8"分配 "),
          Utf8Bytes(u8" 字节内存失败!\r\n")};
}

}  // namespace

void ComposeOutOfMemoryMessage(std::size_t size, char (&out)[64]) {
  const OutOfMemoryPieces pieces = PiecesIn(ReportEncoding::kGbk);
  FixedWriter writer{out, sizeof out};
  writer.Put(pieces.before);
  writer.PutNumber(size);
  writer.Put(pieces.after.substr(0, pieces.after.size() - 2));  // without the line end
}

void ComposeOutOfMemoryReport(std::size_t size, ReportEncoding encoding,
                              char (&out)[kOutOfMemoryReportSize]) {
  const OutOfMemoryPieces pieces = PiecesIn(encoding);
  FixedWriter writer{out, sizeof out};
  writer.Put(pieces.head);
  writer.Put(pieces.before);
  writer.PutNumber(size);
  writer.Put(pieces.after);
}

void FatalOutOfMemory(std::size_t size) {
  // Showing the report may allocate inside the system (a message box); when that fails
  // too, the process ends here instead of reporting again and again.
  static std::atomic_flag reporting = ATOMIC_FLAG_INIT;
  if (reporting.test_and_set()) ExitWithoutReport();
  char gbk[kOutOfMemoryReportSize];
  char utf8[kOutOfMemoryReportSize];
  ComposeOutOfMemoryReport(size, ReportEncoding::kGbk, gbk);
  ComposeOutOfMemoryReport(size, ReportEncoding::kUtf8, utf8);
  ShowFixedReportAndExit(gbk, utf8);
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

// The one report of a condition the program cannot continue from.
#pragma once

#include <cstddef>

#include "text/text.h"

namespace lumivo {

// "运行时出错!\r\n\r\n", then "错误代码：<code>\r\n\r\n" unless code is 0, then
// "错误信息：<message>\r\n" unless the message is empty.
Text ComposeFatalReport(int code, const Text& message);

// Shows the composed report and ends the process with exit code -1 (status 255 on
// POSIX) without running exit routines.
[[noreturn]] void FatalRuntimeError(int code, const Text& message);

// The report of a failed allocation of `size` bytes: "分配 <size> 字节内存失败!".
// Composed and shown without the heap, so that it works when small allocations fail;
// a failure while it is being shown ends the process without a second report.
[[noreturn]] void FatalOutOfMemory(std::size_t size);

// That message, written into `out` without allocating (memory is what ran out).
void ComposeOutOfMemoryMessage(std::size_t size, char (&out)[64]);

// The whole report, ComposeFatalReport(0, message) byte for byte, written into `out`
// without allocating; in GBK, or in UTF-8 for a terminal.
enum class ReportEncoding { kGbk, kUtf8 };
inline constexpr std::size_t kOutOfMemoryReportSize = 160;
void ComposeOutOfMemoryReport(std::size_t size, ReportEncoding encoding,
                              char (&out)[kOutOfMemoryReportSize]);

// The report of a system function that cannot be bound; `library` null means the
// function was declared without a library file.
[[noreturn]] void FatalMissingFunction(const char* library, const char* function);

}  // namespace lumivo

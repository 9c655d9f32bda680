// Platform half of FatalRuntimeError: show the GBK report and end the process at once.
#pragma once

#include "text/text.h"

namespace lumivo {

[[noreturn]] void ShowReportAndExit(const Text& report);

// The same for a report composed in fixed buffers, shown without allocating (memory is
// what ran out): the GBK report where a window shows it, the UTF-8 one on a terminal.
[[noreturn]] void ShowFixedReportAndExit(const char* gbk, const char* utf8);

// Ends the process as the reports do, showing nothing.
[[noreturn]] void ExitWithoutReport();

}  // namespace lumivo

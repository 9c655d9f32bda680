/*
 * Shows the GBK report in a message box with a stop icon, then terminates the process with exit
 * code -1.
 */
#include <windows.h>

#include "text/fatal_exit.h"
#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

void ShowReportAndExit(const Text& report) {
  // An absent report, with a null pointer, is shown as an empty message.
  ShowFixedReportAndExit(report.Pointer() ? report.Pointer() : "", nullptr);
}

void ShowFixedReportAndExit(const char* gbk, const char* /*utf8*/) {
  MessageBoxA(nullptr, gbk, "错误"_gbk, MB_OK | MB_ICONSTOP);
  ExitWithoutReport();
}

void ExitWithoutReport() {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1));
  ExitProcess(static_cast<UINT>(-1));  // not reached
}

}  // namespace lumivo

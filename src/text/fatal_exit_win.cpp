#include <windows.h>

#include "text/fatal_exit.h"
#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

void ShowReportAndExit(const Text& report) {
  MessageBoxA(nullptr, report.Pointer() ? report.Pointer() : "", "错误"_gbk,
              MB_OK | MB_ICONSTOP);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1));
  ExitProcess(static_cast<UINT>(-1));  // not reached
}

}  // namespace lumivo

#include <windows.h>
#include <io.h>

#include <cstdio>

#include "cli/console.h"

namespace lumivo::cli {

namespace {

std::atomic<bool>* interruptFlag = nullptr;
std::atomic<bool> interruptedOnce{false};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The second press falls through to the default handler, which ends the program.
  if (interruptedOnce.exchange(true)) return FALSE;
  if (interruptFlag != nullptr) interruptFlag->store(true);
  return TRUE;
}

}  // namespace

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void StopOnInterrupt(std::atomic<bool>* flag) {
  interruptFlag = flag;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

}  // namespace lumivo::cli

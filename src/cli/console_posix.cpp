/*
 * A sigaction handler with an empty mask and no flags stores true in the flag that StopOnInterrupt
 * registered, then resets SIGINT to SIG_DFL so that the next press terminates the program.
 */
#include <signal.h>
#include <unistd.h>

#include "cli/console.h"

namespace lumivo::cli {

namespace {

std::atomic<bool>* interruptFlag = nullptr;

void OnInterrupt(int) {
  if (interruptFlag != nullptr) interruptFlag->store(true);
  // The next Ctrl-C takes the default way out.
  signal(SIGINT, SIG_DFL);
}

}  // namespace

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void StopOnInterrupt(std::atomic<bool>* flag) {
  interruptFlag = flag;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace lumivo::cli

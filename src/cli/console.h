// The terminal as a long run of lumivo-cli needs it, on each system.
#pragma once

#include <atomic>

namespace lumivo::cli {

// Whether standard error is a terminal (a progress line is redrawn there).
bool StandardErrorIsTerminal();

// The first Ctrl-C (SIGINT natively, the console's control event on Windows) sets
// `*flag` and lets the run end cleanly; a second one ends the program at once.
void StopOnInterrupt(std::atomic<bool>* flag);

// Exit status of a run that Ctrl-C stopped: 128 + SIGINT, as shells report it.
inline constexpr int kInterruptedStatus = 130;

}  // namespace lumivo::cli

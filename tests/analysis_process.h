// Child processes through the C runtime's pipes, on each system: the one place where the
// demo-site helper differs between Linux and Windows.
#pragma once

#include <cstdio>
#include <string>

namespace lumivo::testing {

// The shell command that runs `program` (a path of the build host) with `arguments`;
// under Wine the host's file system is drive Z:.
std::string ShellCommand(const std::string& program, const std::string& arguments);
// A pipe to the command's standard input (`toChild`) or from its standard output, in
// binary mode; null on failure.
std::FILE* OpenPipe(const std::string& command, bool toChild);
// Waits for the command and returns its exit status (-1 when it did not exit normally).
int ClosePipe(std::FILE* pipe);
int CurrentProcessId();

}  // namespace lumivo::testing

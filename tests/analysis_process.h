// Child processes on each system: through the C runtime's pipes for the demo-site helper,
// and started directly, without a shell, where a test needs both output streams.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace lumivo::test_servers {

// The shell command that runs `program` (a path of the build host) with `arguments`;
// under Wine the host's file system is drive Z:.
std::string ShellCommand(const std::string& program, const std::string& arguments);
// A pipe to the command's standard input (`toChild`) or from its standard output, in
// binary mode; null on failure.
std::FILE* OpenPipe(const std::string& command, bool toChild);
// Waits for the command and returns its exit status (-1 when it did not exit normally).
int ClosePipe(std::FILE* pipe);
int CurrentProcessId();

struct ProcessResult {
  int status = -1;  // exit status; -1 when the program could not be run or did not exit
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
};

// Runs `program` with `arguments`, each handed over as one argument exactly as given
// (UTF-8; no shell in between), with `standardInput` as its standard input (a file, as
// the system's limit on a command line does not apply there), and waits for it to end.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& standardInput = std::string());

}  // namespace lumivo::test_servers

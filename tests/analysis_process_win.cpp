#include <process.h>

#include "analysis_process.h"

namespace lumivo::testing {

std::string ShellCommand(const std::string& program, const std::string& arguments) {
  std::string path = "Z:" + program;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // cmd.exe strips the outer quotes of a command that begins with one.
  return "\"\"" + path + "\" " + arguments + "\"";
}

std::FILE* OpenPipe(const std::string& command, bool toChild) {
  return _popen(command.c_str(), toChild ? "wb" : "rb");
}

int ClosePipe(std::FILE* pipe) { return _pclose(pipe); }

int CurrentProcessId() { return _getpid(); }

}  // namespace lumivo::testing

#include <sys/wait.h>
#include <unistd.h>

#include "analysis_process.h"

namespace lumivo::testing {

std::string ShellCommand(const std::string& program, const std::string& arguments) {
  return "\"" + program + "\" " + arguments;
}

std::FILE* OpenPipe(const std::string& command, bool toChild) {
  return popen(command.c_str(), toChild ? "w" : "r");
}

int ClosePipe(std::FILE* pipe) {
  const int raw = pclose(pipe);
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

}  // namespace lumivo::testing

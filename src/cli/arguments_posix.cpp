#include "cli/arguments.h"

namespace lumivo::cli {

// The terminal's arguments are UTF-8 already.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void UseBinaryStandardOutput() {}

}  // namespace lumivo::cli

// lumivo-cli: the tool's steps from the command line, one subcommand each.
#include <cstdio>

#include "cli/arguments.h"
#include "cli/command_line.h"

int main(int argc, char** argv) {
  using namespace lumivo::cli;
  UseBinaryStandardOutput();
  const ParsedCommandLine parsed = ParseCommandLine(CommandLineArguments(argc, argv));
  if (parsed.run) return parsed.run();
  std::fputs(parsed.out.c_str(), stdout);
  std::fputs(parsed.error.c_str(), stderr);
  return parsed.status;
}

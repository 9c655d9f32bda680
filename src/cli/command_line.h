// Reading lumivo-cli's command line, apart from running what it asks for, so that the
// reading can be exercised on any arguments without sending a request.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumivo::cli {

struct ParsedCommandLine {
  // The chosen subcommand bound to its options; returns the exit status. Empty when
  // nothing is to run (help, a usage error).
  std::function<int()> run;
  // When `run` is empty: the exit status, the text for standard output (help) and the
  // one line for standard error (a usage error, newline included).
  int status = 0;
  std::string out;
  std::string error;
};

// `arguments` are those after the program's name, as UTF-8.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace lumivo::cli

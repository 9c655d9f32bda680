// lumivo-cli's command line read from arbitrary arguments (the input split at zero
// bytes); nothing is run. Each reading either picks a subcommand, or gives help, or
// says in one line what is wrong and asks for exit status 2.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "fuzz_check.h"

using lumivo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  size_t from = 0;
  while (from <= input.size() && arguments.size() < 40) {
    const size_t end = std::min(input.find('\0', from), input.size());
    arguments.emplace_back(input.substr(from, end - from));
    from = end + 1;
  }

  const lumivo::cli::ParsedCommandLine parsed = lumivo::cli::ParseCommandLine(arguments);
  if (parsed.run) {
    Require(parsed.out.empty() && parsed.error.empty(), "a chosen subcommand prints nothing yet");
    return 0;
  }
  if (parsed.error.empty()) {
    Require(parsed.status == 0 && !parsed.out.empty(), "help is printed and ends with 0");
    return 0;
  }
  Require(parsed.status == 2, "a usage error ends with status 2");
  Require(parsed.out.empty(), "a usage error prints nothing on standard output");
  Require(parsed.error.find('\n') == parsed.error.size() - 1, "a usage error is one line");
  return 0;
}

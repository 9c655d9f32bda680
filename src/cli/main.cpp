// lumivo-cli: the tool's steps from the command line, one subcommand each.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/commands.h"

int main(int argc, char** argv) {
  using namespace lumivo::cli;
  UseBinaryStandardOutput();
  CLI::App app("lumivo-cli: fetch pages and analyse song addresses of the Lumivo site",
               "lumivo-cli");
  app.require_subcommand(1);
  int status = 0;
  AddFetchCommand(app, &status);
  AddAnalyzeCommand(app, &status);
  std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    std::fprintf(stderr, "lumivo-cli: %s (see --help)\n", message.c_str());
    return kUsageError;
  }
  return status;
}

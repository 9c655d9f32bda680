/*
 * Builds the CLI11 app with its three subcommands, parses the arguments and turns the outcome into
 * a ParsedCommandLine: the chosen subcommand's run function, help text with CLI11's exit status,
 * or one usage-error line with status 2.
 */
#include "cli/command_line.h"

#include <sstream>

#include <CLI/CLI.hpp>

#include "cli/commands.h"

namespace lumivo::cli {

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  CLI::App app("lumivo-cli: fetch pages and analyse song addresses of the Lumivo site",
               "lumivo-cli");
  app.require_subcommand(1);
  AddFetchCommand(app, &parsed.run);
  AddAnalyzeCommand(app, &parsed.run);
  AddDownloadCommand(app, &parsed.run);
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    // Help goes to `out`; whatever CLI11 writes to `err` is dropped.
    std::ostringstream out, err;
    parsed.status = app.exit(e, out, err);
    parsed.out = out.str();
  } catch (const CLI::CallForAllHelp& e) {
    std::ostringstream out, err;
    parsed.status = app.exit(e, out, err);
    parsed.out = out.str();
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    // Whatever parsing may already have bound to run is dropped, so a usage error runs nothing.
    parsed.run = nullptr;
    parsed.status = kUsageError;
    parsed.error = "lumivo-cli: " + message + " (see --help)\n";
  }
  return parsed;
}

}  // namespace lumivo::cli

// The subcommands of lumivo-cli; each registers its options and its run function.
#pragma once

#include <CLI/CLI.hpp>

namespace lumivo::cli {

// Exit status of a usage error (a one-line message goes to standard error).
inline constexpr int kUsageError = 2;

// Each returns the subcommand it added; main runs the one the user chose through the
// callback the subcommand set, which stores its exit status in *status.
CLI::App* AddFetchCommand(CLI::App& app, int* status);
CLI::App* AddAnalyzeCommand(CLI::App& app, int* status);

}  // namespace lumivo::cli

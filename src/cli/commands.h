// The subcommands of lumivo-cli; each registers its options and its run function.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace lumivo::cli {

// Exit status of a usage error (a one-line message goes to standard error).
inline constexpr int kUsageError = 2;

// Each returns the subcommand it added. When the user chose it, parsing stores in *run
// the subcommand bound to its options; calling *run performs it and returns the exit
// status.
CLI::App* AddFetchCommand(CLI::App& app, std::function<int()>* run);
CLI::App* AddAnalyzeCommand(CLI::App& app, std::function<int()>* run);
CLI::App* AddDownloadCommand(CLI::App& app, std::function<int()>* run);

}  // namespace lumivo::cli

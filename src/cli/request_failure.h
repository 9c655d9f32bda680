// How lumivo-cli tells the user that a request failed.
#pragma once

#include <string>

#include "http/transport.h"

namespace lumivo::cli {

// Exit status when a request failed in a way curl has no number for.
inline constexpr int kRequestFailed = 1;
// Exit status of `fetch --fail` for an HTTP status of 400 or above, as curl's.
inline constexpr int kHttpError = 22;

// What failed, then the system's own words, on one line (UTF-8), e.g.
// "cannot connect: Failed to connect to 127.0.0.1 port 1: Connection refused".
std::string DescribeFailure(const RequestReport& report);

// The exit statuses of lumivo-cli, for --help: "  N  meaning" lines.
const char* ExitStatusHelp();

}  // namespace lumivo::cli

// The value of --connect-to, shared by the subcommands that route requests.
#pragma once

#include <optional>
#include <string>

#include "http/request.h"

namespace lumivo::cli {

// "HOST:PORT" (an IPv6 host in brackets) with a port of 1 to 65535 and a host that is
// not empty; nothing for anything else.
std::optional<ConnectTo> ParseConnectTo(const std::string& value);

}  // namespace lumivo::cli

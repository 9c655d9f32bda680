// The --connect-to option, shared by the subcommands that route requests.
#pragma once

#include <optional>
#include <string>

#include "http/connect_to.h"

namespace lumivo::cli {

// Nothing given: true and no route. A valid HOST:PORT: true and the route. Anything
// else, the empty value included: false after one line on standard error naming the
// subcommand (`command`, e.g. "fetch") and the value.
bool ReadConnectTo(const char* command, const std::optional<std::string>& value,
                   std::optional<ConnectTo>* route);

}  // namespace lumivo::cli

// Routing values as users write them: the --connect-to option of lumivo-cli and the
// loopback port that lumivo-demo.exe reads from its environment.
#pragma once

#include <optional>
#include <string>

#include "http/request.h"

namespace lumivo {

// "HOST:PORT" (an IPv6 host in brackets) with a port of 1 to 65535 and a host that is
// not empty; nothing for anything else.
std::optional<ConnectTo> ParseConnectTo(const std::string& value);

// "127.0.0.1:PORT" with a decimal port of 1 to 65535; nothing for anything else, null
// included. Loopback only, so that the demo program never reaches another machine.
std::optional<ConnectTo> LoopbackConnectTo(const char* value);

}  // namespace lumivo

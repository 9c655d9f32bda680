#include "cli/connect_to.h"

#include <cstdio>

namespace lumivo::cli {

bool ReadConnectTo(const char* command, const std::optional<std::string>& value,
                   std::optional<ConnectTo>* route) {
  route->reset();
  if (!value) return true;
  // An empty value is as wrong as any other malformed one, not a request without routing.
  *route = ParseConnectTo(*value);
  if (*route) return true;
  std::fprintf(stderr, "lumivo-cli %s: --connect-to wants HOST:PORT, got \"%s\"\n", command,
               value->c_str());
  return false;
}

}  // namespace lumivo::cli

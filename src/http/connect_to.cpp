/*
 * Turns routing text into a ConnectTo host and port. Both parsers check the port through
 * PortNumber, where 0 means rejected, so a port of 0 is refused along with malformed digits.
 */
#include "http/connect_to.h"

#include <string_view>

namespace lumivo {

namespace {

// 1 to 65535 written with one to five decimal digits and nothing else; 0 otherwise.
int PortNumber(std::string_view digits) {
  // At most five digits, so the running sum stays below 100000 and cannot overflow an int before
  // the range check.
  if (digits.empty() || digits.size() > 5) return 0;
  int port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

}  // namespace

std::optional<ConnectTo> ParseConnectTo(const std::string& value) {
  // The last colon splits, so an IPv6 host keeps its own colons: "[::1]:8080" gives host "::1" and
  // port 8080.
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  const int port = PortNumber(std::string_view(value).substr(colon + 1));
  if (port == 0) return std::nullopt;
  std::string host = value.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (host.empty()) return std::nullopt;
  return ConnectTo{Text(std::string_view(host)), port};
}

std::optional<ConnectTo> LoopbackConnectTo(const char* value) {
  if (value == nullptr) return std::nullopt;
  constexpr std::string_view kPrefix = "127.0.0.1:";
  const std::string_view text(value);
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const int port = PortNumber(text.substr(kPrefix.size()));
  if (port == 0) return std::nullopt;
  return ConnectTo{"127.0.0.1", port};
}

}  // namespace lumivo

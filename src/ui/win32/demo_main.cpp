// lumivo-demo.exe: lumivo.exe for the loopback demo site. The same windows, skin and
// exit routine; the one difference is that LUMIVO_CONNECT_TO=127.0.0.1:PORT in the
// environment sends every page request of 获取 to that port (the addresses, Host
// headers and cookies stay the site's own). Anything else, or nothing, reroutes
// nothing. lumivo.exe itself reads no environment, so this is a separate program and
// not part of the package.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "http/request.h"
#include "ui/win32/startup.h"

namespace {

// "127.0.0.1:PORT" with a decimal port of 1..65535; loopback only, so that the demo
// program never reaches another machine.
std::optional<lumivo::ConnectTo> LoopbackConnectTo(const char* value) {
  if (value == nullptr) return std::nullopt;
  constexpr std::string_view kPrefix = "127.0.0.1:";
  const std::string_view text(value);
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view digits = text.substr(kPrefix.size());
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return lumivo::ConnectTo{"127.0.0.1", port};
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  lumivo::PageFetcher fetch;
  if (const std::optional<lumivo::ConnectTo> route =
          LoopbackConnectTo(std::getenv("LUMIVO_CONNECT_TO"))) {
    fetch = [route = *route](const lumivo::Text& address) {
      return lumivo::FetchPageText(address, &route);
    };
  }
  return lumivo::RunProgram(fetch);
}

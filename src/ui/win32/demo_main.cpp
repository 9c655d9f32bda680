// lumivo-demo.exe: lumivo.exe for the loopback demo site. The same windows, skin and
// exit routine; the one difference is that LUMIVO_CONNECT_TO=127.0.0.1:PORT in the
// environment sends every page request of 获取 to that port (the addresses, Host
// headers and cookies stay the site's own). Anything else, or nothing, reroutes
// nothing. lumivo.exe itself reads no environment, so this is a separate program and
// not part of the package.
#include <windows.h>

#include <cstdlib>
#include <optional>

#include "http/connect_to.h"
#include "ui/win32/startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  lumivo::PageFetcher fetch;
  const std::optional<lumivo::ConnectTo> route =
      lumivo::LoopbackConnectTo(std::getenv("LUMIVO_CONNECT_TO"));
  if (route) {
    fetch = [route = *route](const lumivo::Text& address) {
      return lumivo::FetchPageText(address, &route);
    };
  }
  // The player strip fetches the song by the same route.
  return lumivo::RunProgram(fetch, route);
}

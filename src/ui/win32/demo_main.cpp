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
  // The window's own request with the route: its failures are reported as the real
  // program's are, and the player strip fetches the song by the same route.
  return lumivo::RunProgram(lumivo::PageFetcher(),
                            lumivo::LoopbackConnectTo(std::getenv("LUMIVO_CONNECT_TO")));
}

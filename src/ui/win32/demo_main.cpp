// lumivo-demo.exe: lumivo.exe for the loopback demo site. The same windows, skin and
// exit routine; the one difference is that LUMIVO_CONNECT_TO=127.0.0.1:PORT in the
// environment sends every page request of 获取 to that port (the addresses, Host
// headers and cookies stay the site's own). Anything else, or nothing, reroutes
// nothing. lumivo.exe itself reads no environment, so this is a separate program and
// not part of the package.
#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/session.h"
#include "http/request.h"
#include "text/fatal.h"
#include "text/gbk_literal.h"
#include "ui/win32/described_window.h"
#include "ui/win32/startup.h"
#include "ui/win32/windows.h"

namespace {

using namespace lumivo::literals;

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

void MakeProgramDirectoryCurrent() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  path.resize(slash + 1);
  SetCurrentDirectoryW(path.c_str());
}

// StartProgram with a page fetcher: the same order of record, exit routine, skin and
// window.
int StartDemoProgram(std::optional<lumivo::ConnectTo> connectTo) {
  lumivo::ProgramSession();
  std::atexit(lumivo::ReleaseSession);
  lumivo::SkinDeployment();
  lumivo::MainWindowOptions options;
  options.created = lumivo::AdjustSkin;
  if (connectTo) {
    options.fetch = [route = *connectTo](const lumivo::Text& address) {
      return lumivo::FetchPageText(address, &route);
    };
  }
  lumivo::MainWindow window(std::move(options));
  if (!lumivo::LoadWindow(&window, false)) lumivo::FatalRuntimeError(0, "载入启动窗口失败"_gbk);
  lumivo::RunMessageLoop();
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Read before anything else runs, so that what the program was started with counts.
  const std::optional<lumivo::ConnectTo> connectTo =
      LoopbackConnectTo(std::getenv("LUMIVO_CONNECT_TO"));
  OleInitialize(nullptr);
  MakeProgramDirectoryCurrent();
  const int result = StartDemoProgram(connectTo);
  OleUninitialize();
  return result;
}

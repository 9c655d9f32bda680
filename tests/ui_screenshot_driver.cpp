// Puts the windows into the states that tools/screenshots.sh photographs: the main
// window after an analysis (requests routed to the demo site), then the preview
// window, then the main window after an analysis that failed. Steps are handed over
// through marker files in the directory given as the only argument: the driver writes
// "main.ready" / "preview.ready" / "failure.ready" and waits for the script's
// "main.done" / "preview.done" / "failure.done".
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <thread>

#include "http/request.h"
#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "ui/win32/startup.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/program_windows.h"
#include "ui_gui_support.h"

namespace {

using namespace lumivo;
using namespace lumivo::literals;

std::wstring g_dir;

bool Exists(const wchar_t* name) {
  return GetFileAttributesW((g_dir + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Touch(const wchar_t* name) {
  HANDLE f = CreateFileW((g_dir + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         0, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

// Handles this thread's messages until `name` appears (at most two minutes).
void PumpUntil(const wchar_t* name) {
  for (int i = 0; i < 1200 && !Exists(name); ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

struct Search {
  HWND main;
  HWND found;
};

BOOL CALLBACK MatchPreview(HWND hwnd, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (hwnd != search->main && IsWindowVisible(hwnd) && lstrcmpW(cls, L"LumivoWindow") == 0) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The visible program window that is not the main window.
HWND FindPreview(HWND main) {
  Search search{main, nullptr};
  EnumWindows(MatchPreview, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ui_screenshot_driver MARKER-DIR\n");
    return 2;
  }
  g_dir = gui_test::HostPath(argv[1]);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  gui_test::DemoSite site(LUMIVO_DEMO_SITE_EXE);
  if (site.Port() <= 0) {
    std::fprintf(stderr, "the demo site did not start\n");
    return 1;
  }
  // The skin as the program has it.
  SkinDeployment();

  MainWindowOptions options;
  options.created = AdjustSkin;
  // The window's own requests, the preview's player strip too; a failure names itself.
  options.route = ConnectTo{"127.0.0.1", site.Port()};
  MainWindow window(std::move(options));
  if (!LoadWindow(&window, false)) return 1;
  const std::string address =
      std::string("http://yc.") + config::kSiteDomain + "/10010001.html";
  WriteWindowText(window.Control("音乐_地址"_gbk), Text(address));
  SendMessageW(window.Control("按钮1"_gbk), BM_CLICK, 0, 0);
  gui_test::PumpMessagesUntil([&window] { return !window.Analyzing(); });
  Touch(L"main.ready");
  PumpUntil(L"main.done");

  // The preview runs its own loop inside the click; a helper thread reports it shown
  // and closes it when the script is done.
  HWND main = window.Handle();
  std::thread closer([main] {
    HWND preview = gui_test::WaitForWindow([main] { return FindPreview(main); }, 60);
    if (preview == nullptr) return;
    Sleep(2500);  // the strip fetches the song and starts playing it
    Touch(L"preview.ready");
    for (int i = 0; i < 1200 && !Exists(L"preview.done"); ++i) Sleep(100);
    PostMessageW(preview, WM_CLOSE, 0, 0);
  });
  SendMessageW(window.Control("按钮3"_gbk), BM_CLICK, 0, 0);
  closer.join();

  // A song page that the site does not have: the caption says why.
  const std::string missing = std::string("http://fc.") + config::kSiteDomain + "/99999999.html";
  WriteWindowText(window.Control("音乐_地址"_gbk), Text(missing));
  SendMessageW(window.Control("按钮1"_gbk), BM_CLICK, 0, 0);
  gui_test::PumpMessagesUntil([&window] { return !window.Analyzing(); });
  Touch(L"failure.ready");
  PumpUntil(L"failure.done");
  CoUninitialize();
  return 0;
}

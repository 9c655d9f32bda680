// Puts the windows into the states that tools/screenshots.sh photographs: the main
// window after an analysis (requests routed to the demo site), then the preview
// window, then the main window after an analysis that failed, then the queue window
// after a list of the site's seven songs, one of which is missing. Steps are handed over
// through marker files in the directory given as the only argument: the driver writes
// "main.ready" / "preview.ready" / "failure.ready" / "queue.ready" and waits for the
// script's "main.done" / "preview.done" / "failure.done" / "queue.done".
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "http/request.h"
#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "ui/win32/startup.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/program_windows.h"
#include "ui/win32/queue_window.h"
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

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string bytes = path.u8string();
  return std::string(bytes.begin(), bytes.end());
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
  // The list's third song is missing, so that the queue window shows a failure.
  gui_test::DemoSite site(LUMIVO_DEMO_SITE_EXE, L" --fail-song yc/10010003=404");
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

  // The queue window with its settings and songs in a scratch folder of its own.
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::filesystem::path scratch = std::filesystem::path(temp) / L"lumivo-screenshot-queue";
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  {
    QueueWindowOptions queueOptions;
    queueOptions.connectTo = ConnectTo{"127.0.0.1", site.Port()};
    queueOptions.settingsFolder = Utf8Path(scratch / L"settings");
    QueueWindow queue(queueOptions);
    queue.UseFolder(Utf8Path(scratch / L"songs"));
    std::string list;
    for (const char* song : {"yc/10010001", "yc/10010002", "yc/10010003", "fc/12915587",
                             "fc/12915588", "bz/20020001", "bz/20020002"}) {
      const std::string path = song;
      list += "http://" + path.substr(0, 2) + "." + config::kSiteDomain + path.substr(2) + ".html\n";
    }
    queue.AddText(list);
    gui_test::PumpMessagesUntil([&queue] {
      const SongQueueCounts counts = CountSongs(queue.Queue().Snapshot());
      return counts.waiting + counts.running == 0;
    });
    queue.Refresh();
    Touch(L"queue.ready");
    PumpUntil(L"queue.done");
  }
  std::filesystem::remove_all(scratch, ignored);
  CoUninitialize();
  return 0;
}

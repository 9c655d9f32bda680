// The Windows program as a user meets it, measured from outside: lumivo-demo.exe started
// against the loopback demo site, the time until its window shows, its memory then, after
// ten analyses and after the preview has played a while, and the time from closing the
// main window to the end of the process, without and with the preview. Prints one line a
// figure; run it a few times.
//
//   lumivo_win_window_bench.exe [runs [analyses]]
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "text/text.h"
#include "ui/win32/described_window.h"
#include "ui/win32/program_windows.h"
#include "ui/win32/wide_text.h"
#include "ui_gui_support.h"

namespace lumivo {
namespace {

using namespace literals;

double Seconds(LARGE_INTEGER from) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

double PrivateMiB(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof(counters))) {
    return -1;
  }
  return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

// GetWindowTextLength does not ask a control of another process; this does.
LRESULT TextLength(HWND control) { return SendMessageW(control, WM_GETTEXTLENGTH, 0, 0); }

// A control of the main window by its name in the window's table.
HWND ControlOf(HWND window, const char* name) {
  for (int i = 0; i < kMainWindow.controlCount; ++i) {
    if (std::string(kMainWindow.controls[i].name) == name) {
      return GetDlgItem(window, kFirstControlId + i);
    }
  }
  return nullptr;
}

// A visible window of the program's own class other than the main one: the preview.
HWND OtherWindowOf(DWORD pid, HWND main) {
  struct Search {
    DWORD pid;
    HWND main;
    HWND found;
  } search{pid, main, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM lparam) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lparam);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (owner == s->pid && hwnd != s->main && IsWindowVisible(hwnd) &&
            lstrcmpW(cls, L"LumivoWindow") == 0) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int Run(const char* demoExe, int port, int analysesToRun, bool preview) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::wstring command = L"\"" + gui_test::HostPath(demoExe) + L"\"";
  SetEnvironmentVariableW(L"LUMIVO_CONNECT_TO", (L"127.0.0.1:" + std::to_wstring(port)).c_str());
  const LARGE_INTEGER start = Now();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start %s\n", demoExe);
    return 1;
  }
  const std::wstring caption = ToWide(Text(kMainWindow.caption));
  HWND window = gui_test::WaitForWindow([&] {
    HWND w = gui_test::FindProcessWindow(process.dwProcessId, nullptr, caption.c_str());
    return w != nullptr && IsWindowVisible(w) ? w : nullptr;
  });
  if (window == nullptr) {
    std::fprintf(stderr, "no main window\n");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  std::printf("start-up: %.3f s, %.1f MiB working set\n", Seconds(start), PrivateMiB(process.hProcess));

  HWND address = ControlOf(window, "音乐_地址"_gbk);
  HWND analyze = ControlOf(window, "按钮1"_gbk);
  HWND info = ControlOf(window, "音乐_信息"_gbk);
  const std::wstring song =
      ToWide(ConcatText({"http://yc.", config::kSiteDomain, "/10010001.html"}));
  if (address == nullptr || analyze == nullptr || info == nullptr) {
    std::fprintf(stderr, "the main window has not its controls\n");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  const LARGE_INTEGER analyses = Now();
  for (int i = 0; i < analysesToRun; ++i) {
    SendMessageW(info, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    SendMessageW(address, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(song.c_str()));
    SendMessageW(analyze, BM_CLICK, 0, 0);
    // The lines are shown and the inputs are taken again.
    if (gui_test::WaitForWindow([&] {
          return TextLength(info) > 0 && IsWindowEnabled(analyze) ? info : nullptr;
        }) == nullptr) {
      std::fprintf(stderr, "analysis %d did not end (enabled %d, info %d, address %d)\n", i + 1,
                   IsWindowEnabled(analyze), static_cast<int>(TextLength(info)),
                   static_cast<int>(TextLength(address)));
      TerminateProcess(process.hProcess, 1);
      return 1;
    }
  }
  std::printf("%d analyses: %.3f s, %.1f MiB working set\n", analysesToRun, Seconds(analyses),
              PrivateMiB(process.hProcess));

  if (preview) {
    PostMessageW(ControlOf(window, "按钮3"_gbk), BM_CLICK, 0, 0);
    HWND shown = gui_test::WaitForWindow([&] { return OtherWindowOf(process.dwProcessId, window); });
    Sleep(4000);  // the song arrives and plays
    std::printf("preview %s, after playing: %.1f MiB working set\n", shown ? "open" : "NOT OPEN",
                PrivateMiB(process.hProcess));
    if (shown != nullptr) PostMessageW(shown, WM_CLOSE, 0, 0);
    Sleep(500);
  }

  const LARGE_INTEGER closing = Now();
  PostMessageW(window, WM_CLOSE, 0, 0);
  const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
  std::printf("close%s: %.3f s%s\n", preview ? " after the preview" : "", Seconds(closing), ended ? "" : " (did not end)");
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended ? 0 : 1;
}

}  // namespace
}  // namespace lumivo

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const int analyses = argc > 2 ? std::atoi(argv[2]) : 10;
  lumivo::gui_test::DemoSite site(LUMIVO_DEMO_SITE_EXE);
  if (site.Port() <= 0) {
    std::fprintf(stderr, "the demo site did not start\n");
    return 1;
  }
  int status = 0;
  for (int i = 0; i < runs; ++i) {
    status |= lumivo::Run(LUMIVO_DEMO_EXE, site.Port(), analyses, false);
    status |= lumivo::Run(LUMIVO_DEMO_EXE, site.Port(), analyses, true);
  }
  return status;
}

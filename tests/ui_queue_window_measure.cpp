// Not a test: measures the queue window under load, for the numbers in README.
//   1. The message loop's delay (a message posted every 10 ms by another thread, timed
//      from its posting to its handling on the window's thread) while 1,000 songs run
//      against the demo site answering every request after 100 ms.
//   2. The process's memory with 10,000 addresses in the window, before and while
//      they run.
// Prints one line per figure; exits non-zero only when the list cannot run at all.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lumivo_config.h"
#include "ui/win32/queue_window.h"
#include "ui_gui_support.h"

namespace {

using namespace lumivo;
namespace fs = std::filesystem;

constexpr UINT kProbe = WM_APP + 7;

LARGE_INTEGER g_frequency;
std::vector<double> g_delays;  // milliseconds
double g_probeBase = 0;        // probes carry microseconds since this (a WPARAM holds 71 minutes)

double Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(g_frequency.QuadPart);
}

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kProbe) {
    const double sent = g_probeBase + static_cast<double>(wparam) / 1000.0;
    g_delays.push_back(Now() - sent);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::string Utf8Path(const fs::path& path) {
  const std::u8string bytes = path.u8string();
  return std::string(bytes.begin(), bytes.end());
}

std::string SongList(int count) {
  std::string list;
  for (int i = 1; i <= count; ++i) {
    list += "http://yc." + std::string(config::kSiteDomain) + "/" + std::to_string(90000000 + i) +
            ".html\n";
  }
  return list;
}

std::vector<double> g_refreshes;  // milliseconds the window's timer took to handle

void PumpFor(double millis) {
  const double end = Now() + millis;
  while (Now() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      const double start = Now();
      DispatchMessageW(&msg);
      if (msg.message == WM_TIMER) g_refreshes.push_back(Now() - start);
    }
  }
}

void PrintSpread(const char* what, std::vector<double> values) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  const auto at = [&values](double share) {
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
  };
  std::printf("%s over %zu: median %.2f ms, p99 %.2f ms, max %.2f ms\n", what, values.size(),
              at(0.5), at(0.99), values.back());
}

// The working set (Wine: the process's resident memory) and the committed bytes.
void PrintMemory(const char* when) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  std::printf("memory %s: working set %.1f MiB (peak %.1f MiB), committed %.1f MiB\n", when,
              static_cast<double>(counters.WorkingSetSize) / 1048576.0,
              static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0,
              static_cast<double>(counters.PagefileUsage) / 1048576.0);
}

}  // namespace

int main() {
  QueryPerformanceFrequency(&g_frequency);
  g_probeBase = Now();
  OleInitialize(nullptr);
  gui_test::DemoSite site(LUMIVO_DEMO_SITE_EXE, L" --delay-ms 100 --extra-songs 10000");
  if (site.Port() <= 0) {
    std::fprintf(stderr, "the demo site did not start\n");
    return 1;
  }
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const fs::path scratch = fs::path(temp) / L"lumivo-queue-measure";
  std::error_code ignored;
  fs::remove_all(scratch, ignored);

  WNDCLASSW probeClass = {};
  probeClass.lpfnWndProc = ProbeProc;
  probeClass.hInstance = GetModuleHandleW(nullptr);
  probeClass.lpszClassName = L"LumivoProbe";
  RegisterClassW(&probeClass);
  HWND probe = CreateWindowExW(0, L"LumivoProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);

  QueueWindowOptions options;
  options.connectTo = ConnectTo{"127.0.0.1", site.Port()};
  options.rate = 0;
  int status = 0;
  {
    options.settingsFolder = Utf8Path(scratch / L"settings-1000");
    QueueWindow queue(options);
    queue.UseFolder(Utf8Path(scratch / L"songs-1000"));
    queue.AddText(SongList(1000));
    std::atomic<bool> sampling{true};
    std::thread sampler([&sampling, probe] {
      while (sampling) {
        PostMessageW(probe, kProbe, static_cast<WPARAM>((Now() - g_probeBase) * 1000.0), 0);
        Sleep(10);
      }
    });
    const double start = Now();
    // At most ten minutes; the list normally ends well before.
    while (Now() - start < 600000) {
      PumpFor(500);
      const SongQueueCounts counts = CountSongs(queue.Queue().Snapshot());
      if (counts.waiting + counts.running == 0) break;
    }
    sampling = false;
    sampler.join();
    PumpFor(50);
    const SongQueueCounts counts = CountSongs(queue.Queue().Snapshot());
    std::printf("1000 songs: %d done, %d failed, %d unfinished in %.1f s (4 jobs, 100 ms a request)\n",
                counts.done, counts.failed, counts.waiting + counts.running, (Now() - start) / 1000);
    if (counts.done == 0) status = 1;
    PrintSpread("message loop delay (posted to handled), probes", g_delays);
    PrintSpread("the window's refresh (one timer tick), ticks", g_refreshes);
  }
  fs::remove_all(scratch, ignored);

  PrintMemory("before the list");
  {
    options.settingsFolder = Utf8Path(scratch / L"settings-10000");
    QueueWindow queue(options);
    queue.UseFolder(Utf8Path(scratch / L"songs-10000"));
    queue.AddText(SongList(10000));
    PumpFor(1000);
    // The last rows drawn too.
    SendMessageW(queue.Control(QueueControl::kList), LVM_ENSUREVISIBLE, 9999, FALSE);
    PumpFor(500);
    PrintMemory("with 10000 addresses, the first running");
    g_refreshes.clear();
    PumpFor(20000);
    PrintMemory("with 10000 addresses, after 20 s of running");
    PrintSpread("the window's refresh with 10000 rows, ticks", g_refreshes);
  }
  fs::remove_all(scratch, ignored);
  OleUninitialize();
  return status;
}

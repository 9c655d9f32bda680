// Helpers of the GUI test drivers: host paths seen from Wine, the demo site, bounded
// waits for windows that another thread or process shows, and the clipboard read back.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "text/text.h"

namespace lumivo::gui_test {

// "/work/x/y.exe" as Wine sees it: "Z:\work\x\y.exe". A path that already names a
// drive is returned unchanged.
std::wstring HostPath(const char* path);

// Polls `found` every 20 ms until it gives a window or `seconds` have passed; null then.
// The bound only keeps a broken build from hanging the run.
HWND WaitForWindow(const std::function<HWND()>& found, int seconds = 30);

// Runs this thread's messages until `done` holds or `seconds` have passed; false then.
bool PumpMessagesUntil(const std::function<bool()>& done, int seconds = 60);
// The same as the program's own loop runs them, keys included (Tab, Enter, Esc of the
// described windows): for tests that drive a window by its keys.
bool PumpUntil(const std::function<bool()>& done, int seconds = 60);

// The top-level window of process `pid` (0: any) with the given class and caption
// (null: any).
HWND FindProcessWindow(DWORD pid, const wchar_t* cls, const wchar_t* caption);

// The text of a window of any thread or process, as GBK.
Text WindowTextOf(HWND window);

// All the texts of the static controls of a window, joined by "\n".
std::wstring StaticTexts(HWND window);

struct ClipboardContent {
  bool opened = false;
  bool hasText = false;
  std::string ansi;       // CF_TEXT bytes before the zero byte
  std::wstring unicode;   // CF_UNICODETEXT units before the zero unit
};
ClipboardContent ReadClipboard();

// lumivo-demo-site.exe started on a free loopback port; stopped when this goes away.
class DemoSite {
 public:
  // `options`: more of the site's options, e.g. L" --delay-ms 5000".
  explicit DemoSite(const char* exePath, const std::wstring& options = L"");
  ~DemoSite();
  int Port() const { return port_; }

 private:
  PROCESS_INFORMATION process_ = {};
  HANDLE stdinWrite_ = nullptr;
  HANDLE stdoutRead_ = nullptr;
  int port_ = 0;
};

// The demo site the tests of one program share: started by the first call, stopped at
// the end of the run (ui_gui_test_main.cpp, the programs' main).
DemoSite& SharedDemoSite(const char* exePath);

}  // namespace lumivo::gui_test

/*
 * Helpers for the GUI tests: Wine paths, bounded waits for windows and conditions, text read from
 * other processes' windows, clipboard reads, and a child demo site driven through pipes.
 * DemoSite's constructor starts the site, reads its port from the first stdout line, then gives
 * the rest of stdout to a detached drain thread. The destructor closes the site's stdin to stop
 * it. The two pump functions differ in order: PumpMessagesUntil checks before it pumps, while
 * PumpUntil drains the queue first and lets HandleWindowKeys take keys before dispatch.
 */
#include "ui_gui_support.h"

#include <string>
#include <thread>
#include <vector>

#include "ui/win32/described_window.h"
#include "ui/win32/wide_text.h"

namespace lumivo::gui_test {

std::wstring HostPath(const char* path) {
  std::wstring out;
  const std::string p = path;
  // Only an absolute path gets the Z: drive, so "/a/b" becomes "Z:\a\b" and "C:/a" becomes "C:\a".
  if (!p.empty() && p[0] == '/') out = L"Z:";
  // Each byte is widened on its own, so a multibyte UTF-8 path becomes several code units.
  for (char c : p) out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

HWND WaitForWindow(const std::function<HWND()>& found, int seconds) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (HWND w = found()) return w;
    Sleep(20);
  }
  // One last check after the bound, so a window that showed up during the final sleep is still
  // found.
  return found();
}

namespace {
struct FindState {
  DWORD pid;
  const wchar_t* cls;
  const wchar_t* caption;
  HWND result;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lparam) {
  auto* state = reinterpret_cast<FindState*>(lparam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // A pid of 0 skips the process filter.
  if (state->pid != 0 && pid != state->pid) return TRUE;
  wchar_t cls[128] = {};
  GetClassNameW(hwnd, cls, 128);
  if (state->cls != nullptr && lstrcmpiW(cls, state->cls) != 0) return TRUE;
  if (state->caption != nullptr) {
    wchar_t caption[512] = {};
    GetWindowTextW(hwnd, caption, 512);
    if (lstrcmpW(caption, state->caption) != 0) return TRUE;
  }
  state->result = hwnd;
  // Returning FALSE stops EnumWindows at the first match, so the result is the first window in
  // enumeration order.
  return FALSE;
}

BOOL CALLBACK CollectStatic(HWND hwnd, LPARAM lparam) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  // EnumChildWindows also visits grandchildren, so statics inside nested containers are collected
  // too.
  if (lstrcmpiW(cls, L"Static") == 0) {
    auto* out = reinterpret_cast<std::wstring*>(lparam);
    const LRESULT n = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessageW(hwnd, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    if (!text.empty()) {
      // The separator goes only between non-empty texts, so no blank lines appear.
      if (!out->empty()) *out += L"\n";
      *out += text;
    }
  }
  return TRUE;
}
}  // namespace

HWND FindProcessWindow(DWORD pid, const wchar_t* cls, const wchar_t* caption) {
  FindState state{pid, cls, caption, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&state));
  return state.result;
}

Text WindowTextOf(HWND window) {
  const LRESULT n = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  const LRESULT got = SendMessageW(window, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(text.data()));
  // The buffer is trimmed to the count actually copied, in case the text shrank between the two
  // messages.
  text.resize(static_cast<std::size_t>(got));
  return FromWide(text);
}

std::wstring StaticTexts(HWND window) {
  std::wstring out;
  EnumChildWindows(window, CollectStatic, reinterpret_cast<LPARAM>(&out));
  return out;
}

ClipboardContent ReadClipboard() {
  ClipboardContent content;
  // Up to 100 tries, 20 ms apart (about 2 s), because another process may be holding the clipboard
  // open.
  for (int tries = 0; tries < 100 && !content.opened; ++tries) {
    content.opened = OpenClipboard(nullptr) != FALSE;
    if (!content.opened) Sleep(20);
  }
  if (!content.opened) return content;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    content.hasText = true;
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      // The bytes are copied into the string before GlobalUnlock, since the locked pointer is only
      // valid while the lock is held.
      content.ansi = p;
      GlobalUnlock(h);
    }
  }
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      content.unicode = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return content;
}

bool PumpMessagesUntil(const std::function<bool()>& done, int seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    // This waits up to 20 ms, or less if input arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

bool PumpUntil(const std::function<bool()>& done, int seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A key that HandleWindowKeys handles is neither translated nor dispatched.
      if (HandleWindowKeys(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

DemoSite::DemoSite(const char* exePath, const std::wstring& options) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE stdinRead = nullptr;
  HANDLE stdoutWrite = nullptr;
  if (!CreatePipe(&stdinRead, &stdinWrite_, &inherit, 0) ||
      !CreatePipe(&stdoutRead_, &stdoutWrite, &inherit, 0)) {
    return;
  }
  // Only the child's pipe ends stay inheritable. Otherwise the child would hold the write end of
  // its own stdin, and closing stdinWrite_ would never reach end of input.
  SetHandleInformation(stdinWrite_, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(stdoutRead_, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = stdinRead;
  si.hStdOutput = stdoutWrite;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring command = L"\"" + HostPath(exePath) + L"\" --port 0 --until-stdin-closes" + options;
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &process_);
  // The parent's copies of the child's ends are closed, so a read on stdout fails once the child
  // exits instead of blocking.
  CloseHandle(stdinRead);
  CloseHandle(stdoutWrite);
  if (!started) return;
  // First line: "lumivo-demo-site: port N".
  std::string line;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(stdoutRead_, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
  const std::size_t space = line.rfind(' ');
  // For "lumivo-demo-site: port 5123" this reads the digits after the last space, giving 5123. If
  // no line came, port_ stays 0.
  if (space != std::string::npos) port_ = std::atoi(line.c_str() + space + 1);
  // Later lines (one per request) are drained by a reader that lives as long as the
  // pipe, so the site never blocks on a full pipe.
  HANDLE pipe = stdoutRead_;
  // The drain thread now owns the handle, so the destructor must not close it.
  stdoutRead_ = nullptr;
  std::thread([pipe] {
    char buffer[512];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
    CloseHandle(pipe);
  }).detach();
}

DemoSite::~DemoSite() {
  if (stdinWrite_ != nullptr) CloseHandle(stdinWrite_);  // the site stops at end of input
  if (process_.hProcess != nullptr) {
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  // This is only non-null when the constructor returned before handing the pipe to the drain
  // thread.
  if (stdoutRead_ != nullptr) CloseHandle(stdoutRead_);
}

}  // namespace lumivo::gui_test

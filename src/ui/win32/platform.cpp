#include "ui/win32/platform.h"

#include <shellapi.h>

#include <string>

#include "ui/actions.h"
#include "ui/win32/global_memory.h"
#include "ui/win32/wide_text.h"

namespace lumivo {

void AppendText(HWND box, const Text& text) {
  // The box holds UTF-16, so its end is counted in units: the same place that the byte
  // count names in a GBK box.
  const int n = GetWindowTextLengthW(box);
  SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(n), static_cast<LPARAM>(n));
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
  const std::wstring wide = ToWide(text);
  SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
}

namespace {

void PutOnClipboard(UINT format, HGLOBAL block) {
  if (block == nullptr) return;
  // On success the clipboard owns the block.
  if (SetClipboardData(format, block) == nullptr) GlobalFree(block);
}

}  // namespace

void SetClipboardText(const Text& text) {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  const std::string& gbk = text.Str();
  PutOnClipboard(CF_TEXT, CopyToGlobalMemory(gbk.c_str(), gbk.size() + 1));
  const std::wstring wide = ToWide(text);
  PutOnClipboard(CF_UNICODETEXT, CopyToGlobalMemory(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)));
  CloseClipboard();
}

void OpenInBrowser(const Text& address) {
  ShellExecuteA(nullptr, "open", address.Str().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ShowMessage(const Text& text) {
  MessageBoxW(nullptr, ToWide(text).c_str(), ToWide(MessageCaption()).c_str(),
              MB_OK | MB_TASKMODAL);
}

}  // namespace lumivo

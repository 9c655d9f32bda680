#include "ui/win32/platform.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "ui/actions.h"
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

// A movable global block holding `size` bytes copied from `data`; null when memory is
// short.
HGLOBAL CopyToGlobal(const void* data, std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(target, data, size);
  GlobalUnlock(block);
  return block;
}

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
  PutOnClipboard(CF_TEXT, CopyToGlobal(gbk.c_str(), gbk.size() + 1));
  const std::wstring wide = ToWide(text);
  PutOnClipboard(CF_UNICODETEXT, CopyToGlobal(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)));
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

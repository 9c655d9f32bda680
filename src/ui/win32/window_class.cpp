/*
 * Fills a WNDCLASSEXW from a WindowClass description and registers it in the running module.
 */
#include "ui/win32/window_class.h"

namespace lumivo {

void RegisterWindowClass(const WindowClass& windowClass) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = windowClass.procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, windowClass.cursor);
  // Windows takes a system colour brush as its COLOR_ index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(windowClass.background + 1));
  wc.lpszClassName = windowClass.name;
  RegisterClassExW(&wc);
}

}  // namespace lumivo

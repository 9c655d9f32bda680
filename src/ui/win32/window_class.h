// Window classes of the program, and the per-window state of the control classes.
#pragma once

#include <windows.h>

namespace lumivo {

// One class of the program's module: its name, procedure, cursor (a system IDC_ value)
// and background (a system COLOR_ value).
struct WindowClass {
  const wchar_t* name;
  WNDPROC procedure;
  LPCWSTR cursor;
  int background;
};

// Registers `windowClass` in the program's module; a class already registered stays.
void RegisterWindowClass(const WindowClass& windowClass);

// The state that StatefulWindowProc keeps for `hwnd`; null before WM_NCCREATE, after
// WM_NCDESTROY, and for a window of another class.
template <typename State>
State* WindowState(HWND hwnd) {
  return reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// A window procedure that keeps one `State`, built from the window at WM_NCCREATE and
// deleted after WM_NCDESTROY, and passes it with every message to `Handle`, which
// answers as a window procedure does (DefWindowProcW for what it leaves).
template <typename State, LRESULT (*Handle)(State*, HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK StatefulWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new State(hwnd)));
  }
  State* state = WindowState<State>(hwnd);
  if (state == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  const LRESULT result = Handle(state, hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete state;
  }
  return result;
}

}  // namespace lumivo

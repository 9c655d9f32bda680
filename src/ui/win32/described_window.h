// A top-level window built from its description table, and LoadWindow, by which every
// window of the program is created and shown.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "ui/window_description.h"

namespace lumivo {

LRESULT CALLBACK DescribedWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

class DescribedWindow {
 public:
  explicit DescribedWindow(const WindowDescription& description);
  virtual ~DescribedWindow();
  DescribedWindow(const DescribedWindow&) = delete;
  DescribedWindow& operator=(const DescribedWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  const WindowDescription& Description() const { return description_; }
  // The control of the row called `name` (GBK); null when the window is closed.
  HWND Control(const char* name) const;

 protected:
  // Gives `control` the focus, at once when the window is active, else when it is
  // activated next: a window in the background never takes the focus from another.
  // Until a control is given it, the window itself has it.
  void FocusControl(HWND control);

  // The created event: controls exist, the window is not yet visible.
  virtual void OnCreated() {}
  // The event of row `index` (its description says which).
  virtual void OnControlEvent(int index) { (void)index; }
  // A key pressed in the window (WM_KEYDOWN, `from` the focused control or the window
  // itself) that Tab, a focused button's Enter and the dialog keys leave; true when used.
  virtual bool OnKey(HWND from, WPARAM key) {
    (void)from, (void)key;
    return false;
  }
  // A message of the program's own range (WM_APP and above), e.g. a worker's result;
  // sets `*result` and returns true when handled.
  virtual bool OnAppMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    (void)message, (void)wparam, (void)lparam, (void)result;
    return false;
  }

 private:
  friend bool LoadWindow(DescribedWindow* window, bool dialogMode);
  friend LRESULT CALLBACK DescribedWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend bool HandleWindowKeys(MSG* msg);

  bool Create(HWND owner);
  void CreateControls();
  void RestoreDisabledWindows();
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void HandleCommand(WPARAM wparam, LPARAM lparam);
  bool HandleKey(HWND from, WPARAM key);
  // Tab's walk: the next (or previous) enabled, visible control of the layout order.
  void MoveFocus(bool backwards);
  // On activation: the control that had the focus last, the window itself when that
  // one is disabled meanwhile (keys still reach the window).
  void RestoreFocus();

  const WindowDescription& description_;
  HWND hwnd_ = nullptr;
  std::vector<HWND> controls_;
  std::vector<int> tabOrder_;  // rows, as LayoutTabOrder gives them
  HWND focus_ = nullptr;       // the control that gets the focus back on activation
  // Dialog mode: the windows this one disabled, with their earlier enabled state.
  std::vector<std::pair<HWND, bool>> disabled_;
};

// Creates the window and its controls, raises the created event and shows the window.
// In dialog mode the window is owned by the program's hidden window (no task-bar
// button), every other top-level window of the thread is disabled, and a nested
// message loop runs until the window is closed; their states come back before the
// window is destroyed. Returns false when the window cannot be created.
bool LoadWindow(DescribedWindow* window, bool dialogMode);

// The keys that the message loops handle before dispatching: Tab walks the controls in
// the order of the layout, Enter presses a focused button, OnKey gets the rest, then the
// dialog keys. True when `msg` was used up.
bool HandleWindowKeys(MSG* msg);

// The program's message loop, until the quit message that the last closed window posts.
int RunMessageLoop();

// A top-level window of the program that is not described (the queue window) counts
// among its windows from its WM_NCCREATE (+1) to its WM_NCDESTROY (-1): the quit
// message goes out when the last of them all is gone, so closing the main window while
// a list runs leaves the list running.
void CountProgramWindow(int change);

// Row ids of controls start here.
inline constexpr int kFirstControlId = 1001;

}  // namespace lumivo

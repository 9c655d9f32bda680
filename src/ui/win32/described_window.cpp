/*
 * Builds top-level windows from a WindowDescription and runs their messages. Each window is tied
 * to its DescribedWindow through GWLP_USERDATA from WM_NCCREATE until WM_NCDESTROY. Controls are
 * made one per description row, with id kFirstControlId plus the row index, and clicks come back
 * to OnControlEvent through that index. Keys pass through HandleWindowKeys, which handles Tab,
 * Shift+Tab and Enter before IsDialogMessageW. In dialog mode, LoadWindow disables the thread's
 * other top-level windows and runs its own loop until the window is gone, then restores them; a
 * counter of open windows posts the quit message when the last one is destroyed.
 */
#include "ui/win32/described_window.h"

#include "ui/actions.h"
#include "ui/win32/controls.h"
#include "ui/win32/player_strip.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/window_class.h"

namespace lumivo {
namespace {

constexpr wchar_t kWindowClass[] = L"LumivoWindow";
constexpr wchar_t kHiddenOwnerClass[] = L"LumivoHiddenOwner";

// Open windows of the program; the quit message goes out when the last one is destroyed.
int g_openWindows = 0;

// The hidden owner needs no handling of its own.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The static's initializer runs once, so later calls register nothing.
void RegisterClasses() {
  static const bool registered = [] {
    const LPCWSTR arrow = reinterpret_cast<LPCWSTR>(IDC_ARROW);
    RegisterWindowClass({kWindowClass, DescribedWindowProc, arrow, COLOR_BTNFACE});
    RegisterWindowClass({kHiddenOwnerClass, OwnerProc, arrow, COLOR_BTNFACE});
    RegisterControlClasses();
    return true;
  }();
  (void)registered;
}

// Owner of the windows shown in dialog mode, so that they get no task-bar button.
HWND HiddenOwner() {
  static HWND owner = nullptr;
  // A destroyed owner leaves a stale handle, which IsWindow catches, and a new one is made.
  if (owner == nullptr || !IsWindow(owner)) {
    owner = CreateWindowExW(0, kHiddenOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  }
  return owner;
}

struct ControlClass {
  const wchar_t* name;
  DWORD style;
};

// Every control is a visible child and kTabStop adds WS_TABSTOP; a kind that the switch does not
// return for becomes a STATIC.
ControlClass ClassFor(const ControlDescription& row) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  if (row.settings & kTabStop) style |= WS_TABSTOP;
  switch (row.kind) {
    case ControlKind::kPicture:
      return {kPictureBoxClass, style};
    case ControlKind::kButton:
      return {L"BUTTON", style | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER};
    case ControlKind::kCheckBox:
      return {L"BUTTON", style | BS_AUTOCHECKBOX | BS_LEFT | BS_VCENTER | BS_MULTILINE};
    case ControlKind::kEdit:
      style |= WS_BORDER | ES_LEFT;
      if (row.settings & kMultiLine) {
        // ES_WANTRETURN makes Enter insert a new line in a multi-line edit.
        style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
      } else {
        style |= ES_AUTOHSCROLL;
      }
      if (row.settings & kVerticalScroll) style |= WS_VSCROLL;
      return {L"EDIT", style};
    // The web player's place: our own player strip.
    case ControlKind::kBrowser:
      return {kPlayerStripClass, style};
  }
  return {L"STATIC", style};
}

// What CollectTopLevel needs: the new window and the hidden owner to leave out, and the list to
// append to.
struct EnumState {
  HWND except;
  HWND owner;
  std::vector<std::pair<HWND, bool>>* found;
};

// Each other parentless window of the thread is kept with whether it was enabled, so
// RestoreDisabledWindows can put it back as it was; TRUE continues the enumeration.
BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lparam) {
  auto* state = reinterpret_cast<EnumState*>(lparam);
  if (hwnd != state->except && hwnd != state->owner && GetParent(hwnd) == nullptr) {
    state->found->emplace_back(hwnd, IsWindowEnabled(hwnd) != FALSE);
  }
  return TRUE;
}

// The described window that `top` is, null for any other (a message box).
DescribedWindow* DescribedWindowOf(HWND top) {
  // A class name longer than the buffer is cut off and then cannot equal kWindowClass.
  wchar_t cls[32] = {};
  GetClassNameW(top, cls, 32);
  if (lstrcmpW(cls, kWindowClass) != 0) return nullptr;
  return reinterpret_cast<DescribedWindow*>(GetWindowLongPtrW(top, GWLP_USERDATA));
}

// Hidden or disabled controls are passed over when focus is moved or restored.
bool Focusable(HWND control) {
  return control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control);
}

}  // namespace

LRESULT CALLBACK DescribedWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // lpCreateParams is the DescribedWindow that Create passed to CreateWindowExW; setting hwnd_
  // here is how Create learns that creation succeeded.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<DescribedWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    CountProgramWindow(+1);
  }
  auto* self = reinterpret_cast<DescribedWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE find no object and get default handling.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  // This is the last message: hwnd_ is nulled so the destructor does not destroy the window a
  // second time, and controls_ is cleared because the children are gone.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->controls_.clear();
    CountProgramWindow(-1);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return self->HandleMessage(message, wparam, lparam);
}

DescribedWindow::DescribedWindow(const WindowDescription& description)
    : description_(description) {}

DescribedWindow::~DescribedWindow() {
  // Destroying sends WM_DESTROY and WM_NCDESTROY through the procedure while the object still
  // exists.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

HWND DescribedWindow::Control(const char* name) const {
  const int i = FindControl(description_, name);
  // Null for an unknown name, and also before CreateControls or after destruction, when controls_
  // holds no entry for the row.
  if (i < 0 || static_cast<std::size_t>(i) >= controls_.size()) return nullptr;
  return controls_[i];
}

// Returns false if CreateWindowExW failed, and also if OnCreated destroyed the window, since
// WM_NCDESTROY nulls hwnd_.
bool DescribedWindow::Create(HWND owner) {
  RegisterClasses();
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (description_.minimizeBox) style |= WS_MINIMIZEBOX;
  const WindowPosition at =
      CentredPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                      description_.width, description_.height);
  CreateWindowExW(0, kWindowClass, ToWide(description_.caption).c_str(), style, at.left, at.top,
                  description_.width, description_.height, owner, nullptr,
                  GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) return false;
  CreateControls();
  tabOrder_ = LayoutTabOrder(description_);
  OnCreated();
  return hwnd_ != nullptr;
}

// controls_ is filled in row order, so row i and controls_[i] match; a failed creation still
// pushes null and keeps the indices aligned.
void DescribedWindow::CreateControls() {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (int i = 0; i < description_.controlCount; ++i) {
    const ControlDescription& row = description_.controls[i];
    const ControlClass cls = ClassFor(row);
    HWND control = CreateWindowExW(
        0, cls.name, ToWide(row.text).c_str(), cls.style, row.left, row.top, row.width,
        row.height, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)),
        GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A limit of 0 sets the edit's text limit to its maximum.
    if (row.kind == ControlKind::kEdit) SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    if (row.kind == ControlKind::kCheckBox) {
      SendMessageW(control, BM_SETCHECK, (row.settings & kChecked) ? BST_CHECKED : BST_UNCHECKED,
                   0);
    }
    controls_.push_back(control);
  }
}

// Windows destroyed meanwhile are skipped; clearing makes the second call, at WM_DESTROY after
// WM_CLOSE, do nothing.
void DescribedWindow::RestoreDisabledWindows() {
  for (const auto& [window, enabled] : disabled_) {
    if (IsWindow(window)) EnableWindow(window, enabled ? TRUE : FALSE);
  }
  disabled_.clear();
}

LRESULT DescribedWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_APP through 0xBFFF is the application's own range; when OnAppMessage takes one, its result
  // is returned.
  if (message >= WM_APP && message <= 0xBFFF) {
    LRESULT result = 0;
    if (OnAppMessage(message, wparam, lparam, &result)) return result;
  }
  switch (message) {
    case WM_COMMAND:
      HandleCommand(wparam, lparam);
      return 0;
    case WM_CLOSE:
      // Before the destruction, so that activation returns to the window beneath.
      RestoreDisabledWindows();
      break;
    case WM_DESTROY:
      RestoreDisabledWindows();
      break;
    case WM_ACTIVATE:
      // On activation, the remembered control gets focus back; on deactivation, the focused child
      // is remembered for the next activation.
      if (LOWORD(wparam) != WA_INACTIVE) {
        if (HIWORD(wparam) != 0) break;  // minimized: no focus until restored
        RestoreFocus();
        return 0;
      }
      if (HWND focus = GetFocus(); focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void DescribedWindow::HandleCommand(WPARAM wparam, LPARAM lparam) {
  if (lparam == 0) return;  // menus and accelerators: none
  // An id of kFirstControlId + 3 maps to row 3; ids outside the rows are ignored.
  const int index = LOWORD(wparam) - kFirstControlId;
  if (index < 0 || index >= description_.controlCount) return;
  const ControlDescription& row = description_.controls[index];
  const WORD code = HIWORD(wparam);
  // BN_CLICKED and STN_CLICKED are both 0: a click, or the picture box's press.
  if (row.event == ControlEvent::kNone || code != BN_CLICKED) return;
  OnControlEvent(index);
}

void DescribedWindow::FocusControl(HWND control) {
  // When the window is not active, the control gets focus at its next activation.
  focus_ = control;
  if (GetActiveWindow() == hwnd_) RestoreFocus();
}

void DescribedWindow::RestoreFocus() {
  // The window itself takes focus when the remembered control is gone, hidden, disabled or not a
  // child.
  SetFocus(Focusable(focus_) && IsChild(hwnd_, focus_) ? focus_ : hwnd_);
}

void DescribedWindow::MoveFocus(bool backwards) {
  // tabOrder_ holds indices into controls_; the search wraps around and skips controls that cannot
  // take focus.
  const int count = static_cast<int>(tabOrder_.size());
  if (count == 0) return;
  HWND focus = GetFocus();
  int at = -1;
  for (int i = 0; i < count; ++i) {
    if (controls_[tabOrder_[i]] == focus) at = i;
  }
  if (at < 0) at = backwards ? 0 : count - 1;  // from outside: the first, or the last
  for (int step = 1; step <= count; ++step) {
    // With count 4 and at 0, one step backwards gives ((0 - 1) % 4 + 4) % 4 = 3, the last; adding
    // count keeps C++'s negative remainder in range.
    const int i = tabOrder_[((at + (backwards ? -step : step)) % count + count) % count];
    HWND next = controls_[i];
    if (!Focusable(next)) continue;
    SetFocus(next);
    // As dialogs do: an edit box reached by Tab has its text selected.
    if (description_.controls[i].kind == ControlKind::kEdit) SendMessageW(next, EM_SETSEL, 0, -1);
    return;
  }
}

bool DescribedWindow::HandleKey(HWND from, WPARAM key) {
  // The high bit of GetKeyState is set while the key is down; Ctrl+Tab and Alt+Tab go on to OnKey.
  const bool ctrlOrAlt = (GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000);
  if (key == VK_TAB && !ctrlOrAlt) {
    MoveFocus((GetKeyState(VK_SHIFT) & 0x8000) != 0);
    return true;
  }
  if (key == VK_RETURN) {
    // No button is the default one: Enter presses the focused button, as Space does.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
      // Enter on anything but a focused button goes on to OnKey.
      if (controls_[i] == from && description_.controls[i].kind == ControlKind::kButton) {
        SendMessageW(from, BM_CLICK, 0, 0);
        return true;
      }
    }
  }
  return OnKey(from, key);
}

bool HandleWindowKeys(MSG* msg) {
  // Keys sent to a control are handled by its top-level window.
  HWND top = msg->hwnd != nullptr ? GetAncestor(msg->hwnd, GA_ROOT) : nullptr;
  if (top == nullptr) return false;
  if (msg->message == WM_KEYDOWN) {
    DescribedWindow* window = DescribedWindowOf(top);
    if (window != nullptr && window->HandleKey(msg->hwnd, msg->wParam)) return true;
  }
  // True means IsDialogMessageW processed the message, and the caller must not dispatch it again.
  return IsDialogMessageW(top, msg);
}

bool LoadWindow(DescribedWindow* window, bool dialogMode) {
  HWND owner = dialogMode ? HiddenOwner() : nullptr;
  if (!window->Create(owner)) return false;
  HWND hwnd = window->Handle();
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  if (!dialogMode) return true;

  // The windows are listed before any is disabled, so each keeps its earlier enabled state for
  // restoring.
  EnumState state{hwnd, owner, &window->disabled_};
  EnumThreadWindows(GetCurrentThreadId(), CollectTopLevel, reinterpret_cast<LPARAM>(&state));
  for (const auto& entry : window->disabled_) EnableWindow(entry.first, FALSE);

  MSG msg;
  // This loop serves every window of the thread until this one is destroyed; the outer loop then
  // resumes.
  while (IsWindow(hwnd)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: leave the quit message for the outer loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // GetMessageW returns -1 on error, which ends the loop.
    if (got < 0) break;
    if (HandleWindowKeys(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  return true;
}

// WM_NCCREATE adds one and WM_NCDESTROY takes one away; the hidden owner uses OwnerProc and is
// never counted.
void CountProgramWindow(int change) {
  g_openWindows += change;
  if (change < 0 && g_openWindows == 0) PostQuitMessage(0);
}

int RunMessageLoop() {
  MSG msg;
  // Ends on WM_QUIT (0) or an error (-1); either way the result is 0, not the quit code.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (HandleWindowKeys(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace lumivo

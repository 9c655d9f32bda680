// jedata.dll: installs a CBT hook on the attaching thread and subclasses the windows
// that thread creates: top-level windows with a caption, push buttons, check boxes,
// radio buttons and bordered edit boxes. Static texts, read-only edits and the rest
// take their colours from their skinned parent's WM_CTLCOLOR* answers.
//
// The subclass procedures only paint: every message still reaches the control's own
// procedure first, so clicks, keyboard, focus, check states, texts and styles are the
// control's own. The look is repainted after the control has drawn its own, for the
// messages after which the system's controls paint outside WM_PAINT.
#include <windows.h>
#include <commctrl.h>

#include "paint.h"
#include "skin_api.h"
#include "skin_file.h"

namespace jedata {
namespace {

enum class Kind : unsigned char { kFrame, kPushButton, kCheck, kRadio, kEdit };

struct Control {
  Kind kind;
  bool hot;           // the mouse is over it (WM_MOUSELEAVE requested)
  bool clientBorder;  // an edit created with WS_BORDER, which it draws in its client area
  bool destroyed;     // WM_NCDESTROY seen; freed when the outermost call returns
  int depth;          // nesting of our procedure on this window
};

constexpr UINT_PTR kSubclassId = 0x6A656461;  // "jeda"
// Marks a window we subclassed. A property rather than GetWindowSubclass, which the
// 64-bit import library of the cross toolchain lacks.
constexpr wchar_t kSkinnedProperty[] = L"jedata.skinned";
constexpr int kMaxHookedThreads = 64;

struct HookedThread {
  DWORD thread;
  HHOOK hook;
};

// One lock for the hook table; the look is written only by the skin calls and read by
// the painting on the same (user-interface) thread.
SRWLOCK g_lock = SRWLOCK_INIT;
HookedThread g_threads[kMaxHookedThreads];
int g_threadCount = 0;

Skin g_base = BuiltInSkin();
Look g_look = {BuiltInSkin(), Tuning()};

enum BrushId { kWindowBrush, kEditBrush, kEditReadOnlyBrush, kEditDisabledBrush, kBrushCount };
HBRUSH g_brushes[kBrushCount];

HBRUSH Brush(BrushId id) {
  return g_brushes[id] ? g_brushes[id] : GetSysColorBrush(id == kWindowBrush ? COLOR_BTNFACE : COLOR_WINDOW);
}

void ApplyLook() {
  g_look.skin = ApplyTuning(g_base, g_look.tuning);
  static const ColorId kBrushColors[kBrushCount] = {kWindowBackground, kEditBackground,
                                                     kEditBackgroundReadOnly, kEditBackgroundDisabled};
  for (int i = 0; i < kBrushCount; ++i) {
    HBRUSH fresh = CreateSolidBrush(g_look.skin.colors[kBrushColors[i]]);
    HBRUSH old = g_brushes[i];
    g_brushes[i] = fresh;
    if (old) DeleteObject(old);
  }
}

bool IsClass(HWND hwnd, const wchar_t* name) {
  wchar_t buffer[32];
  return GetClassNameW(hwnd, buffer, 32) > 0 && lstrcmpiW(buffer, name) == 0;
}

// Which kind of skinning a window gets; false for windows that are left alone.
bool Classify(HWND hwnd, LONG style, LONG exStyle, HWND parent, Kind* kind) {
  if (!(style & WS_CHILD)) {
    // Only real frames: no message-only, tool-tip, menu or IME windows.
    if ((style & WS_CAPTION) != WS_CAPTION || parent == HWND_MESSAGE) return false;
    *kind = Kind::kFrame;
    return true;
  }
  if (IsClass(hwnd, L"Button")) {
    if (style & (BS_BITMAP | BS_ICON | BS_PUSHLIKE)) return false;
    switch (style & BS_TYPEMASK) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON: *kind = Kind::kPushButton; return true;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE: *kind = Kind::kCheck; return true;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: *kind = Kind::kRadio; return true;
      default: return false;  // group boxes, owner-drawn and split buttons
    }
  }
  if (IsClass(hwnd, L"Edit") && ((style & WS_BORDER) || (exStyle & WS_EX_CLIENTEDGE))) {
    *kind = Kind::kEdit;
    return true;
  }
  return false;
}

LRESULT CALLBACK ControlProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

void Subclass(HWND hwnd, Kind kind, LONG style) {
  if (GetPropW(hwnd, kSkinnedProperty) != nullptr) return;
  auto* control = static_cast<Control*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Control)));
  if (control == nullptr) return;
  control->kind = kind;
  control->clientBorder = kind == Kind::kEdit && (style & WS_BORDER);
  if (!SetWindowSubclass(hwnd, ControlProc, kSubclassId, reinterpret_cast<DWORD_PTR>(control))) {
    HeapFree(GetProcessHeap(), 0, control);
    return;
  }
  SetPropW(hwnd, kSkinnedProperty, control);
}

void SkinIfWanted(HWND hwnd, LONG style, LONG exStyle, HWND parent) {
  Kind kind;
  if (Classify(hwnd, style, exStyle, parent, &kind)) Subclass(hwnd, kind, style);
}

void SkinExisting(HWND hwnd) {
  SkinIfWanted(hwnd, GetWindowLongW(hwnd, GWL_STYLE), GetWindowLongW(hwnd, GWL_EXSTYLE),
               GetAncestor(hwnd, GA_PARENT));
}

// ---- painting on demand

void PaintNow(HWND hwnd, Control* control) {
  if (control->destroyed || !IsWindowVisible(hwnd)) return;
  if (control->kind == Kind::kEdit) {
    PaintEditFrame(hwnd, nullptr, g_look, control->hot, control->clientBorder);
    return;
  }
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  PaintBuffered(hwnd, dc, [&](HDC target) {
    if (control->kind == Kind::kPushButton) {
      PaintPushButton(hwnd, target, g_look, control->hot);
    } else {
      PaintCheck(hwnd, target, g_look, control->hot, control->kind == Kind::kRadio);
    }
  });
  ReleaseDC(hwnd, dc);
}

void TrackHover(HWND hwnd, Control* control) {
  if (control->hot) return;
  TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd, 0};
  if (TrackMouseEvent(&track)) control->hot = true;
}

// ---- the message handlers, one per kind

LRESULT ColorStatic(HDC dc, HWND child) {
  const Skin& skin = g_look.skin;
  if (IsClass(child, L"Edit")) {  // read-only or disabled edit boxes
    bool enabled = IsWindowEnabled(child);
    SetTextColor(dc, skin.colors[enabled ? kEditText : kEditTextDisabled]);
    SetBkColor(dc, skin.colors[enabled ? kEditBackgroundReadOnly : kEditBackgroundDisabled]);
    return reinterpret_cast<LRESULT>(Brush(enabled ? kEditReadOnlyBrush : kEditDisabledBrush));
  }
  SetTextColor(dc, skin.colors[IsWindowEnabled(child) ? kStaticText : kStaticTextDisabled]);
  SetBkColor(dc, skin.colors[kWindowBackground]);
  return reinterpret_cast<LRESULT>(Brush(kWindowBrush));
}

LRESULT FrameMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const Skin& skin = g_look.skin;
  HDC dc = reinterpret_cast<HDC>(wparam);
  switch (message) {
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, Brush(kWindowBrush));
      return 1;
    }
    case WM_PRINTCLIENT:
      if (lparam & PRF_ERASEBKGND) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(dc, &rc, Brush(kWindowBrush));
      }
      break;
    case WM_CTLCOLORDLG:
      return reinterpret_cast<LRESULT>(Brush(kWindowBrush));
    case WM_CTLCOLORBTN:
      SetTextColor(dc, skin.colors[kButtonText]);
      SetBkColor(dc, skin.colors[kWindowBackground]);
      return reinterpret_cast<LRESULT>(Brush(kWindowBrush));
    case WM_CTLCOLORSTATIC:
      return ColorStatic(dc, reinterpret_cast<HWND>(lparam));
    case WM_CTLCOLOREDIT:
      SetTextColor(dc, skin.colors[kEditText]);
      SetBkColor(dc, skin.colors[kEditBackground]);
      return reinterpret_cast<LRESULT>(Brush(kEditBrush));
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT ButtonMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Control* control) {
  auto paint = [&](HDC dc) {
    if (control->kind == Kind::kPushButton) {
      PaintPushButton(hwnd, dc, g_look, control->hot);
    } else {
      PaintCheck(hwnd, dc, g_look, control->hot, control->kind == Kind::kRadio);
    }
  };
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      if (dc) PaintBuffered(hwnd, dc, paint);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      PaintBuffered(hwnd, reinterpret_cast<HDC>(wparam), paint);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_MOUSEMOVE: {
      LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      bool wasHot = control->hot;
      TrackHover(hwnd, control);
      // While the button holds the mouse, leaving and re-entering it toggles "pressed".
      if (!wasHot || GetCapture() == hwnd) PaintNow(hwnd, control);
      return result;
    }
    case WM_MOUSELEAVE: {
      LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      control->hot = false;
      PaintNow(hwnd, control);
      return result;
    }
    // After these the system's button draws its own look outside WM_PAINT.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_SETFONT:
    case WM_UPDATEUISTATE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CAPTURECHANGED:
    case WM_STYLECHANGED:
    case BM_SETSTATE:
    case BM_SETCHECK:
    case BM_SETSTYLE:
    case BM_CLICK: {
      LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      PaintNow(hwnd, control);
      return result;
    }
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT EditMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Control* control) {
  switch (message) {
    case WM_PRINTCLIENT: {
      // The edit may leave its own clipping in the caller's DC.
      HDC dc = reinterpret_cast<HDC>(wparam);
      int saved = SaveDC(dc);
      LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      RestoreDC(dc, saved);
      PaintEditFrame(hwnd, dc, g_look, control->hot, control->clientBorder);
      return result;
    }
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      PaintNow(hwnd, control);
      return result;
    }
    case WM_MOUSEMOVE: {
      LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      if (!control->hot) {
        TrackHover(hwnd, control);
        PaintNow(hwnd, control);
      }
      return result;
    }
    case WM_MOUSELEAVE: {
      LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      control->hot = false;
      PaintNow(hwnd, control);
      return result;
    }
    case WM_ENABLE:
    case EM_SETREADONLY:
    case WM_STYLECHANGED: {
      // The field's colour changes with these: repaint the frame and the field.
      LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      if (!control->destroyed) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
      return result;
    }
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                             DWORD_PTR data) {
  auto* control = reinterpret_cast<Control*>(data);
  if (message == WM_NCDESTROY) {
    control->destroyed = true;
    RemoveWindowSubclass(hwnd, ControlProc, kSubclassId);
    RemovePropW(hwnd, kSkinnedProperty);
    LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
    if (control->depth == 0) HeapFree(GetProcessHeap(), 0, control);
    return result;
  }
  // A handler may destroy the window (a click that closes it): the record stays alive
  // until the outermost call on it returns.
  ++control->depth;
  LRESULT result;
  switch (control->kind) {
    case Kind::kFrame: result = FrameMessage(hwnd, message, wparam, lparam); break;
    case Kind::kEdit: result = EditMessage(hwnd, message, wparam, lparam, control); break;
    default: result = ButtonMessage(hwnd, message, wparam, lparam, control); break;
  }
  if (--control->depth == 0 && control->destroyed) HeapFree(GetProcessHeap(), 0, control);
  return result;
}

LRESULT CALLBACK CreationHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    // Only the style fields are read, which the ANSI and Unicode forms share.
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
    if (create) SkinIfWanted(reinterpret_cast<HWND>(wparam), create->style, create->dwExStyle, create->hwndParent);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// ---- threads and existing windows

BOOL CALLBACK SkinChild(HWND hwnd, LPARAM) {
  SkinExisting(hwnd);
  return TRUE;
}

BOOL CALLBACK SkinTopLevel(HWND hwnd, LPARAM) {
  SkinExisting(hwnd);
  EnumChildWindows(hwnd, SkinChild, 0);
  return TRUE;
}

BOOL CALLBACK Redraw(HWND hwnd, LPARAM) {
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}

void RedrawHookedThreads() {
  DWORD threads[kMaxHookedThreads];
  AcquireSRWLockShared(&g_lock);
  int count = g_threadCount;
  for (int i = 0; i < count; ++i) threads[i] = g_threads[i].thread;
  ReleaseSRWLockShared(&g_lock);
  for (int i = 0; i < count; ++i) EnumThreadWindows(threads[i], Redraw, 0);
}

// Hooks the calling thread once; false when that is impossible.
bool HookThisThread() {
  DWORD thread = GetCurrentThreadId();
  AcquireSRWLockExclusive(&g_lock);
  bool ok = false;
  for (int i = 0; i < g_threadCount; ++i) {
    if (g_threads[i].thread == thread) ok = true;
  }
  if (!ok && g_threadCount < kMaxHookedThreads) {
    HHOOK hook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, thread);
    if (hook) {
      g_threads[g_threadCount++] = {thread, hook};
      ok = true;
      // Subclassed windows call into this library until they die: never unload it.
      HMODULE self;
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&CreationHook), &self);
    }
  }
  ReleaseSRWLockExclusive(&g_lock);
  return ok;
}

}  // namespace
}  // namespace jedata

extern "C" int __stdcall SkinH_AttachEx(const char* skinFile, const char* password) {
  using namespace jedata;
  (void)password;  // our skin files are plain; see skin_api.h
  Skin base = BuiltInSkin();
  int result = LoadSkinFile(skinFile, &base);
  g_base = base;
  ApplyLook();
  if (!HookThisThread()) return SKIN_HOOK_FAILED;
  EnumThreadWindows(GetCurrentThreadId(), SkinTopLevel, 0);
  RedrawHookedThreads();
  return result;
}

extern "C" int __stdcall SkinH_AdjustAero(int surfaceOpacity, int hueShift, int saturation,
                                          int cornerRadius, int borderWidth, int hoverOff,
                                          int focusStyle, int reserved1, int reserved2) {
  using namespace jedata;
  const int values[9] = {surfaceOpacity, hueShift, saturation, cornerRadius, borderWidth,
                         hoverOff, focusStyle, reserved1, reserved2};
  if (!MakeTuning(values, &g_look.tuning)) return SKIN_BAD_ARGUMENT;
  ApplyLook();
  RedrawHookedThreads();
  return SKIN_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}

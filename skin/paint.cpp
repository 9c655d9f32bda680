/*
 * Paints push buttons, check boxes, radio buttons and edit frames in a skin's colors and metrics,
 * which come from the Look passed in, along with its tuning flags hoverOff and focusDotted. The
 * two button painters read the control's style, check, push, enable, focus and UI state first.
 * They then fill the parent's background and stack rounded or elliptic fills from the outside in.
 * Text goes through DrawControlText, which restores the DC's font, mode and color, and a focus
 * rectangle may be drawn last. PaintEditFrame instead draws border and fill rings over an edit's
 * non-client edge or client rectangle, and deletes its brushes before it returns.
 */
#include "paint.h"

namespace jedata {
namespace {

// The control's text; short texts stay on the stack, longer ones on the process heap.
class WindowText {
 public:
  // A text of 255 characters plus its terminator fills small_ exactly; 256 or more goes to a heap
  // buffer of length + 1. If that allocation fails, length_ stays 0, and callers see no text.
  // length_ is what GetWindowTextW copied, which can be less than the length measured.
  explicit WindowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return;
    if (length >= static_cast<int>(sizeof(small_) / sizeof(small_[0]))) {
      heap_ = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(wchar_t)));
      if (heap_ == nullptr) return;
      text_ = heap_;
    }
    length_ = GetWindowTextW(hwnd, text_, length + 1);
  }
  // Only a heap buffer is freed; small_ belongs to the object.
  ~WindowText() {
    if (heap_) HeapFree(GetProcessHeap(), 0, heap_);
  }
  // Copies are deleted: text_ may point into this object's own small_, and two copies would free
  // heap_ twice.
  WindowText(const WindowText&) = delete;
  WindowText& operator=(const WindowText&) = delete;

  const wchar_t* text() const { return text_; }
  int length() const { return length_; }

 private:
  wchar_t small_[256];
  wchar_t* heap_ = nullptr;
  // Points at small_ or heap_, whichever holds the text.
  wchar_t* text_ = small_;
  int length_ = 0;
};

// Empty or inverted rectangles draw nothing. A radius of 0, or a region that fails, falls back to
// a square FillRect. The ellipse width passed is the diameter, 2 * radius.
void FillRound(HDC dc, RECT rc, COLORREF color, int radius) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  HBRUSH brush = CreateSolidBrush(color);
  if (brush == nullptr) return;
  HRGN region = nullptr;
  if (radius > 0) {
    // The region's right and bottom edges are exclusive by one pixel less than a RECT's.
    region = CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, 2 * radius, 2 * radius);
  }
  if (region) {
    FillRgn(dc, region, brush);
    DeleteObject(region);
  } else {
    FillRect(dc, &rc, brush);
  }
  DeleteObject(brush);
}

// Shrinks every side by `by`; a negative value grows it.
void Inset(RECT* rc, int by) { InflateRect(rc, -by, -by); }

int Max(int a, int b) { return a > b ? a : b; }
int Min(int a, int b) { return a < b ? a : b; }

// The parent's background behind the control, asked for the way the system controls
// ask (WM_CTLCOLORBTN for push buttons, WM_CTLCOLORSTATIC for check boxes).
void FillParentBackground(HWND control, HDC dc, const RECT& rc, UINT message) {
  HWND parent = GetParent(control);
  HBRUSH brush = nullptr;
  if (parent) {
    // The parent's handler may change the DC's colors or font, so the DC is saved and restored
    // around the message.
    int saved = SaveDC(dc);
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    RestoreDC(dc, saved);
  }
  // A reply that is not a real brush gives way to the button face color.
  if (brush == nullptr || GetObjectType(brush) != OBJ_BRUSH) brush = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &rc, brush);
}

// Draws the control's text into `rc`; returns the rectangle the text covers.
RECT DrawControlText(HWND hwnd, HDC dc, RECT rc, UINT format, COLORREF color) {
  // An empty rectangle at rc's top left is returned when there is no text, so a caller's
  // covered.right > covered.left test fails.
  RECT covered = {rc.left, rc.top, rc.left, rc.top};
  WindowText text(hwnd);
  if (text.length() == 0) return covered;
  // Without a font set on the control, the stock system font is used.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, color);
  // Hides the ampersand underlines while the window's UI state hides accelerators.
  if (SendMessageW(hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;

  // Measure first: DT_VCENTER works on single lines only, and the focus rectangle of a
  // check box hugs the text.
  RECT measured = rc;
  DrawTextW(dc, text.text(), text.length(), &measured, (format & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
  // The size is clamped to rc. Example: rc 100 wide, DT_CENTER and text 60 wide gives covered.left
  // = rc.left + 20 and right = rc.left + 80.
  int width = Min(measured.right - measured.left, rc.right - rc.left);
  int height = Min(measured.bottom - measured.top, rc.bottom - rc.top);
  covered.left = (format & DT_CENTER) ? rc.left + (rc.right - rc.left - width) / 2
                 : (format & DT_RIGHT) ? rc.right - width
                                       : rc.left;
  covered.top = (format & DT_VCENTER) ? rc.top + (rc.bottom - rc.top - height) / 2
                : (format & DT_BOTTOM) ? rc.bottom - height
                                       : rc.top;
  covered.right = covered.left + width;
  covered.bottom = covered.top + height;
  // Horizontally the target spans all of rc, so DrawTextW's own DT_CENTER or DT_RIGHT places the
  // line. Vertically it is the computed band, so the vertical flags are dropped.
  RECT target = {rc.left, covered.top, rc.right, covered.bottom};
  DrawTextW(dc, text.text(), text.length(), &target, format & ~(DT_VCENTER | DT_BOTTOM));

  // Restores the DC state in reverse order of the changes.
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  return covered;
}

// Text placement from the button's BS_ alignment bits; `vcenter_default` for push
// buttons and check boxes alike.
UINT TextFormat(LONG style, UINT horizontalDefault) {
  UINT format = DT_NOCLIP;
  // BS_CENTER is BS_LEFT | BS_RIGHT, so the mask yields one of four cases; neither bit takes the
  // caller's default.
  switch (style & BS_CENTER) {
    case BS_LEFT: format |= DT_LEFT; break;
    case BS_RIGHT: format |= DT_RIGHT; break;
    case BS_CENTER: format |= DT_CENTER; break;
    default: format |= horizontalDefault; break;
  }
  // BS_VCENTER is BS_TOP | BS_BOTTOM; neither bit, or both, centers vertically.
  switch (style & BS_VCENTER) {
    case BS_TOP: format |= DT_TOP; break;
    case BS_BOTTOM: format |= DT_BOTTOM; break;
    default: format |= DT_VCENTER; break;
  }
  format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  return format;
}

// The pen is size / 7 wide, at least 2, through three points given as percentages of the box. For
// size 16: width 2, points (3,8), (6,11) and (12,4) from the box's corner.
void DrawCheckMark(HDC dc, const RECT& box, COLORREF color) {
  int size = box.right - box.left;
  LOGBRUSH lb = {BS_SOLID, color, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                          Max(2, size / 7), &lb, 0, nullptr);
  if (pen == nullptr) return;
  HGDIOBJ old = SelectObject(dc, pen);
  POINT points[3] = {{box.left + size * 23 / 100, box.top + size * 52 / 100},
                     {box.left + size * 42 / 100, box.top + size * 71 / 100},
                     {box.left + size * 77 / 100, box.top + size * 31 / 100}};
  Polyline(dc, points, 3);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void FillEllipse(HDC dc, RECT rc, COLORREF color) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  // Widens by one pixel like FillRound. If either object fails nothing is drawn, and whichever was
  // made is deleted.
  HRGN region = CreateEllipticRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1);
  HBRUSH brush = CreateSolidBrush(color);
  if (region && brush) FillRgn(dc, region, brush);
  if (region) DeleteObject(region);
  if (brush) DeleteObject(brush);
}

}  // namespace

void PaintPushButton(HWND button, HDC dc, const Look& look, bool hot) {
  const Skin& skin = look.skin;
  RECT rc;
  GetClientRect(button, &rc);
  LONG style = GetWindowLongW(button, GWL_STYLE);
  bool enabled = IsWindowEnabled(button);
  bool pressed = (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  bool focused = GetFocus() == button;
  bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  bool hideFocus = (SendMessageW(button, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
  // Hover is ignored when tuning turns it off.
  hot = hot && !look.tuning.hoverOff;

  FillParentBackground(button, dc, rc, WM_CTLCOLORBTN);

  // The color priority is disabled, then pressed, then hot, then default or focused. A focused
  // button gets the focus border only when focus is not shown dotted.
  COLORREF face = skin.colors[kButtonFace];
  COLORREF border = skin.colors[kButtonBorder];
  if (!enabled) {
    face = skin.colors[kButtonFaceDisabled];
    border = skin.colors[kButtonBorderDisabled];
  } else if (pressed) {
    face = skin.colors[kButtonFacePressed];
    border = skin.colors[kButtonBorderPressed];
  } else if (hot) {
    face = skin.colors[kButtonFaceHover];
    border = skin.colors[kButtonBorderHover];
  } else if (isDefault || (focused && !look.tuning.focusDotted)) {
    border = skin.colors[kButtonBorderFocus];
  }
  int radius = skin.metrics[kCornerRadius];
  int borderWidth = skin.metrics[kButtonBorderWidth];
  RECT shape = rc;
  // Layers go from the outside in: the border over the whole shape, then an optional focus ring,
  // then the face. Each inner radius shrinks by the widths above it: radius 6, border 1 and ring 2
  // give 6, 5 and 3.
  FillRound(dc, shape, border, radius);
  Inset(&shape, borderWidth);
  // Keyboard focus: an accent ring inside the border, so focus shows while hovered too.
  int ring = (enabled && focused && !look.tuning.focusDotted && !hideFocus) ? skin.metrics[kFocusWidth] : 0;
  if (ring > 0) {
    FillRound(dc, shape, skin.colors[kButtonBorderFocus], Max(0, radius - borderWidth));
    Inset(&shape, ring);
  }
  FillRound(dc, shape, face, Max(0, radius - borderWidth - ring));

  RECT textRect = rc;
  // The text keeps 4 pixels beyond the border at the sides and 1 at the top and bottom.
  InflateRect(&textRect, -(borderWidth + 4), -(borderWidth + 1));
  DrawControlText(button, dc, textRect, TextFormat(style, DT_CENTER),
                  enabled ? skin.colors[kButtonText] : skin.colors[kButtonTextDisabled]);

  if (enabled && focused && look.tuning.focusDotted && !hideFocus) {
    RECT focus = rc;
    Inset(&focus, borderWidth + 2);
    // DrawFocusRect's dotted pattern takes the DC's text and background colors, so both are set
    // first.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
}

void PaintCheck(HWND button, HDC dc, const Look& look, bool hot, bool radio) {
  const Skin& skin = look.skin;
  RECT rc;
  GetClientRect(button, &rc);
  LONG style = GetWindowLongW(button, GWL_STYLE);
  LONG exStyle = GetWindowLongW(button, GWL_EXSTYLE);
  LRESULT check = SendMessageW(button, BM_GETCHECK, 0, 0);
  bool pressed = (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  bool enabled = IsWindowEnabled(button);
  bool focused = GetFocus() == button;
  bool hideFocus = (SendMessageW(button, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
  // Pressing lights the box even when hover is turned off.
  bool lit = (hot && !look.tuning.hoverOff) || pressed;

  FillParentBackground(button, dc, rc, WM_CTLCOLORSTATIC);

  // The box is no taller than the client area and never negative.
  int size = Min(skin.metrics[kCheckSize], Max(0, rc.bottom - rc.top));
  // BS_LEFTTEXT or WS_EX_RIGHT puts the box on the right with the text to its left.
  bool boxRight = (style & BS_LEFTTEXT) || (exStyle & WS_EX_RIGHT);
  RECT box;
  box.left = boxRight ? rc.right - size : rc.left;
  switch (style & BS_VCENTER) {
    case BS_TOP: box.top = rc.top; break;
    case BS_BOTTOM: box.top = rc.bottom - size; break;
    default: box.top = rc.top + (rc.bottom - rc.top - size) / 2; break;
  }
  box.right = box.left + size;
  box.bottom = box.top + size;

  // An indeterminate state counts as on only for check boxes.
  bool on = check == BST_CHECKED || (check == BST_INDETERMINATE && !radio);
  COLORREF fill, border;
  if (!enabled) {
    fill = skin.colors[kCheckBoxDisabled];
    border = skin.colors[kCheckBorderDisabled];
  } else if (on && !radio) {
    fill = skin.colors[lit ? kCheckBoxCheckedHover : kCheckBoxChecked];
    border = fill;
  } else {
    fill = skin.colors[lit ? kCheckBoxHover : kCheckBox];
    border = on ? skin.colors[kCheckBoxChecked] : skin.colors[lit ? kCheckBorderHover : kCheckBorder];
  }

  if (radio) {
    FillEllipse(dc, box, border);
    RECT inner = box;
    Inset(&inner, 1);
    FillEllipse(dc, inner, fill);
    if (on) {
      RECT dot = box;
      // The dot is inset by 30% of the size, at least 3: size 16 insets 4 and leaves an 8-pixel
      // dot.
      Inset(&dot, Max(3, size * 3 / 10));
      FillEllipse(dc, dot, enabled ? skin.colors[lit ? kCheckBoxCheckedHover : kCheckBoxChecked]
                                   : skin.colors[kCheckBorderDisabled]);
    }
  } else {
    // The corner radius is capped at a quarter of the box.
    int radius = Min(skin.metrics[kCornerRadius], size / 4);
    FillRound(dc, box, border, radius);
    RECT inner = box;
    Inset(&inner, 1);
    FillRound(dc, inner, fill, Max(0, radius - 1));
    COLORREF mark = enabled ? skin.colors[kCheckMark] : skin.colors[kCheckBorderDisabled];
    if (check == BST_CHECKED) {
      DrawCheckMark(dc, box, mark);
    } else if (check == BST_INDETERMINATE) {
      // The indeterminate bar is 2 pixels tall across the middle half of the box.
      RECT bar = {box.left + size / 4, box.top + size / 2 - 1, box.right - size / 4, box.top + size / 2 + 1};
      FillRound(dc, bar, mark, 0);
    }
  }

  RECT textRect = rc;
  int gap = skin.metrics[kCheckGap];
  if (boxRight) {
    textRect.right = box.left - gap;
  } else {
    textRect.left = box.right + gap;
  }
  RECT covered = DrawControlText(button, dc, textRect, TextFormat(style, DT_LEFT),
                                 enabled ? skin.colors[kCheckText] : skin.colors[kCheckTextDisabled]);
  // A focus rectangle is drawn only around text that was actually drawn, grown by one pixel.
  if (focused && !hideFocus && covered.right > covered.left) {
    InflateRect(&covered, 1, 1);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &covered);
  }
}

void PaintEditFrame(HWND edit, HDC clientDc, const Look& look, bool hot, bool clientBorder) {
  const Skin& skin = look.skin;
  LONG style = GetWindowLongW(edit, GWL_STYLE);
  bool enabled = IsWindowEnabled(edit);
  COLORREF border = skin.colors[kEditBorder];
  // Focus outranks hover, and a disabled edit shows neither.
  if (enabled && GetFocus() == edit) {
    border = skin.colors[kEditBorderFocus];
  } else if (enabled && hot && !look.tuning.hoverOff) {
    border = skin.colors[kEditBorderHover];
  }
  COLORREF fill = !enabled ? skin.colors[kEditBackgroundDisabled]
                  : (style & ES_READONLY) ? skin.colors[kEditBackgroundReadOnly]
                                          : skin.colors[kEditBackground];
  HBRUSH outer = CreateSolidBrush(border);
  HBRUSH inner = CreateSolidBrush(fill);
  // If either brush fails, the other is freed and nothing is drawn.
  if (outer == nullptr || inner == nullptr) {
    if (outer) DeleteObject(outer);
    if (inner) DeleteObject(inner);
    return;
  }

  // A frame in the non-client area (WS_EX_CLIENTEDGE): the client's offset at the top
  // left is its thickness, as edits have no caption and their scroll bars sit on the
  // other sides.
  WINDOWINFO info = {};
  info.cbSize = sizeof(info);
  int thickness = 0;
  // If GetWindowInfo fails, thickness stays 0 and no non-client frame is painted.
  if (GetWindowInfo(edit, &info)) {
    thickness = Min(info.rcClient.left - info.rcWindow.left, info.rcClient.top - info.rcWindow.top);
  }
  // The non-client frame is drawn only when no client DC was given.
  if (thickness > 0 && clientDc == nullptr) {
    HDC dc = GetWindowDC(edit);
    if (dc) {
      // In window coordinates, the outer line takes the border color and the thickness - 1 lines
      // inside it take the fill; a thickness of 2 gives one of each.
      RECT rc = {0, 0, info.rcWindow.right - info.rcWindow.left, info.rcWindow.bottom - info.rcWindow.top};
      FrameRect(dc, &rc, outer);
      for (int i = 1; i < thickness; ++i) {
        Inset(&rc, 1);
        FrameRect(dc, &rc, inner);
      }
      ReleaseDC(edit, dc);
    }
  }

  // A WS_BORDER edit takes the bit out of its style and draws the line inside its
  // client area itself: draw ours over it.
  if (clientBorder && !(style & WS_BORDER)) {
    // A DC obtained here is released here; a caller's DC is left to the caller.
    HDC dc = clientDc ? clientDc : GetDC(edit);
    if (dc) {
      RECT rc;
      GetClientRect(edit, &rc);
      FrameRect(dc, &rc, outer);
      if (!clientDc) ReleaseDC(edit, dc);
    }
  }
  // Both brushes are deleted on every path past the creation check.
  DeleteObject(outer);
  DeleteObject(inner);
}

}  // namespace jedata

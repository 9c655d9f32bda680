// Drawing of the skinned controls. Every function paints the whole control into `dc`
// (client coordinates) and leaves the DC's selected objects as it found them.
#pragma once

#include <windows.h>

#include "skin_file.h"

namespace jedata {

struct Look {
  Skin skin;
  Tuning tuning;
};

// Push buttons; `hot` is the mouse-over state.
void PaintPushButton(HWND button, HDC dc, const Look& look, bool hot);

// Check boxes, three-state boxes and radio buttons.
void PaintCheck(HWND button, HDC dc, const Look& look, bool hot, bool radio);

// The frame of a bordered edit box, drawn over the system's: in the non-client area for
// WS_EX_CLIENTEDGE (the scroll bars stay the system's), and, with `clientBorder` (the
// box was created with WS_BORDER), the one-pixel line that the edit draws in its client
// area. `clientDc`: paint only that line into this DC (WM_PRINTCLIENT); null: both,
// on the window.
void PaintEditFrame(HWND edit, HDC clientDc, const Look& look, bool hot, bool clientBorder);

// Runs `paint` into an off-screen bitmap the size of the client area, then copies it to
// `dc`, so that a state change never flickers through an empty face.
template <typename Paint>
void PaintBuffered(HWND hwnd, HDC dc, Paint paint) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (rc.right <= 0 || rc.bottom <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, rc.right, rc.bottom) : nullptr;
  if (bitmap == nullptr) {
    if (mem) DeleteDC(mem);
    paint(dc);  // out of GDI resources: draw straight away rather than not at all
    return;
  }
  HGDIOBJ old = SelectObject(mem, bitmap);
  paint(mem);
  BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

}  // namespace jedata

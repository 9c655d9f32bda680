// The two kinds of control that Windows has no class for: the banner's picture box and
// the preview's player strip (player_strip.h).
#pragma once

#include <windows.h>

#include "text/text.h"
#include "ui/win32/window_class.h"

namespace lumivo {

inline constexpr wchar_t kPictureBoxClass[] = L"LumivoPictureBox";

// Registers both classes once per process.
void RegisterControlClasses();
// The picture box's class, described beside its window procedure.
WindowClass PictureBoxWindowClass();

// The picture box shows the JPEG of RCDATA resource `resource`, named as the box's
// window text at creation, and tells its parent of a left-button press (not the
// release) with WM_COMMAND (id, STN_CLICKED).

// The size in pixels of the picture that the box shows; false when it shows none (the
// resource is missing or could not be decoded).
bool PictureBoxImageSize(HWND box, SIZE* size);

}  // namespace lumivo

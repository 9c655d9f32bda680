// The two kinds of control that Windows has no class for: the banner's picture box and
// the web browser box.
#pragma once

#include <windows.h>

#include "text/text.h"
#include "ui/win32/window_class.h"

namespace lumivo {

inline constexpr wchar_t kPictureBoxClass[] = L"LumivoPictureBox";
inline constexpr wchar_t kBrowserBoxClass[] = L"LumivoBrowserBox";

// Registers both classes once per process.
void RegisterControlClasses();
// The two classes, each described beside its window procedure.
WindowClass PictureBoxWindowClass();
WindowClass BrowserBoxWindowClass();

// The picture box shows the JPEG of RCDATA resource `resource`, named as the box's
// window text at creation, and tells its parent of a left-button press (not the
// release) with WM_COMMAND (id, STN_CLICKED).

// The size in pixels of the picture that the box shows; false when it shows none (the
// resource is missing or could not be decoded).
bool PictureBoxImageSize(HWND box, SIZE* size);

// Stores the address as the box's window text (readable with WM_GETTEXT even where no
// browser control exists) and navigates the hosted browser to it.
void SetBrowserAddress(HWND box, const Text& address);

// True when the box hosts a live browser control.
bool BrowserBoxHasBrowser(HWND box);

}  // namespace lumivo

// The boundary between the program's GBK texts and the Unicode window functions: code
// page 936 named explicitly, so the windows show the same characters whatever the
// system's ANSI code page is.
#pragma once

#include <windows.h>

#include <string>

#include "text/text.h"

namespace lumivo {

std::wstring ToWide(const Text& text);
Text FromWide(std::wstring_view wide);

// The control's whole text; the empty text when it has none.
Text ReadWindowText(HWND window);
void WriteWindowText(HWND window, const Text& text);

}  // namespace lumivo

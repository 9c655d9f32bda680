// The platform operations that the actions of the two windows use.
#pragma once

#include <windows.h>

#include "text/text.h"

namespace lumivo {

// Puts `text` after the box's last character, whatever the user typed, as a change
// that cannot be undone, and scrolls it into view; the caret stays after it.
void AppendText(HWND box, const Text& text);

// GBK as CF_TEXT and its UTF-16 form as CF_UNICODETEXT, so that any program pastes the
// right characters. A clipboard held by another program leaves everything unchanged.
void SetClipboardText(const Text& text);

// The shell's "open" action in a normal window; failures show nothing.
void OpenInBrowser(const Text& address);

// Caption "信息：", OK, no icon, task-modal, no owner; returns when dismissed.
void ShowMessage(const Text& text);

}  // namespace lumivo

// The one place where GBK texts become QString and back. Everything else in the Qt
// window keeps Text (GBK) and calls these at the widget.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "text/text.h"

namespace lumivo::qt {

// The characters of `text`, as they are: for captions, labels, addresses and the
// clipboard, which carries "\r\n" exactly as the Windows program puts it there.
QString ToQString(const Text& text);
// Characters that GBK lacks become "?".
Text FromQString(const QString& text);

// UTF-8 strings of the download library (file names, messages, lyrics).
QString Utf8ToQString(std::string_view utf8);
std::string QStringToUtf8(const QString& text);

// For the edit boxes, which hold lines the Windows way ("\r\n") while a Qt text box
// knows only "\n": "\r\n" becomes "\n", and a lone "\r" or "\n" (which the Windows box
// keeps without breaking the line) becomes a stand-in character that FromBoxText turns
// back, so that the box's text comes back byte for byte.
QString ToBoxText(const Text& text);
Text FromBoxText(const QString& text);

}  // namespace lumivo::qt

// Conversions between the page bytes (UTF-8), UTF-16 and GBK texts.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace lumivo {

// UTF-8 bytes to GBK; characters that GBK lacks and malformed input become "?".
Text Utf8ToGbk(const Text& text);

// Little-endian UTF-16 units of `text` read in `codePage`, with one zero unit at the
// end; absent for an empty text.
Bytes TextToUtf16(const Text& text, unsigned codePage = 65001);

// The units of `wide` up to its first zero unit, converted to `codePage`.
Text Utf16ToText(const Bytes& wide, unsigned codePage = 0);

// For output to a UTF-8 terminal or file; not a step of any analysis.
std::string GbkToUtf8(const Text& text);
// For input from a UTF-8 command line; zero bytes end the text.
Text Utf8ToGbkText(std::string_view utf8);

}  // namespace lumivo

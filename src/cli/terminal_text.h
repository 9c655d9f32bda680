// Texts of the program are GBK with CR LF line ends; the terminal reads UTF-8 with LF.
// Whatever a server sent may carry escape sequences that would drive the terminal, so
// every text that goes to one passes through TerminalLine.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace lumivo::cli {

// `utf8` with each control character (C0 but tab and line feed, DEL, and the C1 range
// U+0080 to U+009F) replaced by U+FFFD. Example: TerminalLine("a\x1b[2Jb") == "a\uFFFD[2Jb".
std::string TerminalLine(std::string_view utf8);

// `gbk` as UTF-8, each CR LF turned into LF, control characters replaced as by
// TerminalLine (a lone CR among them).
std::string TerminalText(const Text& gbk);

}  // namespace lumivo::cli

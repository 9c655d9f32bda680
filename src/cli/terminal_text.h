// Texts of the program are GBK with CR LF line ends; the terminal reads UTF-8 with LF.
#pragma once

#include <string>

#include "text/text.h"

namespace lumivo::cli {

// `gbk` as UTF-8, each CR LF turned into LF (a lone CR stays).
std::string TerminalText(const Text& gbk);

}  // namespace lumivo::cli

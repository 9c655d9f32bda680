/*
 * Turns text bound for a terminal into UTF-8 that cannot drive it. TerminalText converts GBK to
 * UTF-8, folds CR LF into LF, then passes the result to TerminalLine, which replaces the control
 * characters.
 */
#include "cli/terminal_text.h"

#include "text/encoding.h"

namespace lumivo::cli {

std::string TerminalLine(std::string_view utf8) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      out += kReplacement;
    } else if (c == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      out += kReplacement;  // U+0080 to U+009F: CSI and its kin in their 8-bit form
      // A lead byte 0xC2 followed by 0x80 to 0x9F encodes one C1 character, so both bytes become a
      // single replacement and the index skips the second byte.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string TerminalText(const Text& gbk) {
  const std::string utf8 = GbkToUtf8(gbk);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays here and TerminalLine then
    // replaces it.
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out += utf8[i];
  }
  return TerminalLine(out);
}

}  // namespace lumivo::cli

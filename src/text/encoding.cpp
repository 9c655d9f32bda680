/*
 * Converts texts between code pages through UTF-16 units, using MultiByteToWide and
 * WideToMultiByte, while UTF-8 to GBK goes straight through Utf8ToCodePage936. TextToUtf16 packs
 * units little-endian with a two-byte zero terminator, and Utf16ToText reads them back up to the
 * first zero unit, so the two round-trip. Empty results come back as absent texts through
 * AbsentWhenEmpty.
 */
#include "text/encoding.h"

#include "text/codepage.h"

namespace lumivo {

// The same bytes as Utf16ToText(TextToUtf16(text, 65001), 936): a text holds no zero
// byte, so the intermediate has no zero unit before its end.
Text Utf8ToGbk(const Text& text) { return AbsentWhenEmpty(Utf8ToCodePage936(text.View())); }

Bytes TextToUtf16(const Text& text, unsigned codePage) {
  if (TextLength(text) == 0) return Bytes();
  const std::u16string units = MultiByteToWide(codePage, text.View());
  std::string bytes;
  // One extra unit is kept for the terminator: "ab" gives two units and six bytes.
  bytes.reserve((units.size() + 1) * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  bytes.append(2, '\0');
  return Bytes(bytes);
}

Text Utf16ToText(const Bytes& wide, unsigned codePage) {
  const std::string_view b = wide.View();
  std::u16string units;
  units.reserve(b.size() / 2);
  // An odd trailing byte has no partner and is dropped.
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(b[i]) |
                                             (static_cast<unsigned char>(b[i + 1]) << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return AbsentWhenEmpty(WideToMultiByte(codePage, units));
}

std::string GbkToUtf8(const Text& text) {
  return WideToMultiByte(65001, MultiByteToWide(936, text.View()));
}

Text Utf8ToGbkText(std::string_view utf8) {
  // Bytes from the first zero byte on are cut off before conversion.
  return AbsentWhenEmpty(Utf8ToCodePage936(utf8.substr(0, utf8.find('\0'))));
}

}  // namespace lumivo

// The lyrics cleaner on whatever a mobile page holds. Run with a large -max_len and a
// small -timeout (fuzz/lyrics_fuzz.flags, long inputs from the start): work that grows
// faster than the page is a finding. Properties: never longer than the markup, no line
// end at either end, and well-formed UTF-8 in gives well-formed UTF-8 out.
#include <cstdint>
#include <string>
#include <string_view>

#include "download/lyrics.h"
#include "fuzz_check.h"

using lumivo::fuzz::Require;

namespace {

bool IsWellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      value = (value << 6) | (c & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  const std::string lines = lumivo::LyricsPlainText(markup);
  Require(lines.size() <= markup.size(), "the lines are no longer than the markup");
  Require(lines.empty() || (lines.front() != '\n' && lines.back() != '\n'),
          "no empty line at either end");
  if (IsWellFormedUtf8(markup)) Require(IsWellFormedUtf8(lines), "UTF-8 in, UTF-8 out");

  const std::string file = lumivo::LyricsFileBytes(lines, true, "\r\n");
  Require(file.compare(0, 3, "\xEF\xBB\xBF") == 0, "the byte-order mark first");
  Require(lines.empty() || file.substr(file.size() - 2) == "\r\n", "a final line end");
  return 0;
}

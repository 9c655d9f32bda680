// Utf8ToGbk and its halves on arbitrary bytes: bounded output, ASCII unchanged, the
// UTF-16 intermediate well formed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "text/encoding.h"
#include "text/text.h"

using lumivo::Text;
using lumivo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text(std::string(reinterpret_cast<const char*>(data), size));
  const Text gbk = lumivo::Utf8ToGbk(text);
  Require(gbk.View().find('\0') == std::string::npos, "no zero byte in a text");
  // At most one unit per byte, at most two bytes per unit.
  Require(gbk.Length() <= 2 * text.Length(), "output at most twice the input");
  const std::string_view t = text.View();
  if (std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    Require(gbk == text, "ASCII comes out unchanged");
  }
  if (text.Length() == 0) Require(gbk.Length() == 0, "empty in, empty out");

  const lumivo::Bytes wide = lumivo::TextToUtf16(text);
  const std::string_view w = wide.View();
  if (text.Length() > 0) {
    Require(w.size() % 2 == 0 && w.size() >= 2, "whole units");
    Require(w.substr(w.size() - 2) == std::string_view("\0\0", 2), "ends with a zero unit");
    Require(w.size() <= 2 * (t.size() + 1), "at most one unit per byte");
  }
  Require(lumivo::Utf16ToText(wide, 936) == gbk, "the two halves make the whole");

  // The output is whole GBK characters, each of which reads back to itself (a best-fit
  // look-alike reads as the character it stands for, which writes the same bytes).
  Require(lumivo::Utf16ToText(lumivo::TextToUtf16(gbk, 936), 936) == gbk,
          "GBK output reads back unchanged");
  return 0;
}

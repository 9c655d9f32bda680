// Code page 936 as Windows converts it, from the table that tools/gen_cp936_table.py
// writes. Usable at compile time (GBK literals) and at run time (the converter).
#pragma once

#include <cstdint>

namespace lumivo::cp936 {

struct Pair {
  std::uint16_t from;
  std::uint16_t to;
};

// kEncode: (UTF-16 unit, code) for every unit that code page 936 maps to something
// other than its default character, sorted by unit; a code below 0x100 is one byte.
// kDecode: (double-byte code, UTF-16 unit), sorted by code.
#include "text/cp936_table.inc"

// The code for `unit`, or -1 when code page 936 has none (ASCII maps to itself).
constexpr int Encode(std::uint32_t unit) {
  if (unit < 0x80) return static_cast<int>(unit);
  std::size_t lo = 0;
  std::size_t hi = sizeof(kEncode) / sizeof(kEncode[0]);
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (kEncode[mid].from < unit) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < sizeof(kEncode) / sizeof(kEncode[0]) && kEncode[lo].from == unit) return kEncode[lo].to;
  return -1;
}

}  // namespace lumivo::cp936

// GBK literals from UTF-8 source: "获取"_gbk is a zero-terminated `const char*` holding
// the GBK bytes, converted at compile time with the project's own code-page table, so
// the bytes are the same under every compiler whatever its execution character set.
// A character that code page 936 lacks is a compile error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/cp936_table.h"

namespace lumivo {
namespace gbk_literal {

template <std::size_t N>
struct Utf8 {
  char bytes[N] = {};
  consteval Utf8(const char (&s)[N]) {  // NOLINT(google-explicit-constructor)
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

template <std::size_t N>
struct Gbk {
  char bytes[N] = {};  // GBK never needs more bytes than UTF-8
};

template <std::size_t N>
consteval Gbk<N> Convert(const Utf8<N>& in) {
  Gbk<N> out;
  std::size_t o = 0;
  for (std::size_t i = 0; i + 1 < N;) {
    const auto b = static_cast<unsigned char>(in.bytes[i]);
    std::uint32_t unit = b;
    std::size_t extra = 0;
    if (b >= 0xF0) {
      throw "GBK literal: characters beyond the BMP have no GBK form";
    } else if (b >= 0xE0) {
      unit = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      unit = b & 0x1F;
      extra = 1;
    } else if (b >= 0x80) {
      throw "GBK literal: malformed UTF-8";
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      unit = (unit << 6) | (static_cast<unsigned char>(in.bytes[i + k]) & 0x3F);
    }
    i += extra + 1;
    const int code = cp936::Encode(unit);
    if (code < 0) throw "GBK literal: character outside code page 936";
    if (code > 0xFF) out.bytes[o++] = static_cast<char>(code >> 8);
    out.bytes[o++] = static_cast<char>(code & 0xFF);
  }
  return out;
}

template <Utf8 S>
inline constexpr auto kStorage = Convert(S);

}  // namespace gbk_literal

namespace literals {
template <gbk_literal::Utf8 S>
constexpr const char* operator""_gbk() {
  return gbk_literal::kStorage<S>.bytes;
}
}  // namespace literals

}  // namespace lumivo

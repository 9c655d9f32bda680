// Inputs for the differential fuzz targets, which compare a fast text primitive with the
// straightforward one in tests/reference. Bytes below 0x80 pick from an alphabet of the
// bytes and tokens the primitives tell apart (letters of both cases, delimiters, blanks,
// the full-width space, "#引号"); bytes of 0x80 and above stay as they are, so lead bytes
// come in runs of every length, unpartnered at the end or straddled by a delimiter.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/gbk_literal.h"
#include "text/text.h"

namespace lumivo::fuzz {

class Adversary {
 public:
  Adversary(const std::uint8_t* data, std::size_t size) : in_(data, size) {}

  Text NextText(std::size_t maxBytes) {
    if (in_.ConsumeIntegralInRange<int>(0, 15) == 0) return Text();  // absent now and then
    return Text(Map(in_.ConsumeRandomLengthString(maxBytes)));
  }
  Text Rest() { return Text(Map(in_.ConsumeRemainingBytesAsString())); }
  std::optional<int> Start() {
    if (in_.ConsumeBool()) return std::nullopt;
    return in_.ConsumeIntegralInRange<int>(-3, 64);
  }
  std::optional<int> Count() {
    if (in_.ConsumeBool()) return std::nullopt;
    return in_.ConsumeIntegralInRange<int>(-2, 6);
  }
  bool Flag() { return in_.ConsumeBool(); }

 private:
  static std::string Map(std::string_view raw) {
    using namespace literals;
    static const std::string_view kAlphabet[] = {
        "a", "A", "b", "B", "x", "X", ".", ";", " ", "\"", "=", "\r\n", "\r", "\n", "\xA1\xA1",
        "#", "#引号"_gbk, ":", "/", "<br/>", "User-Agent:", "0"};
    std::string out;
    for (unsigned char c : raw) {
      if (c >= 0x80) {
        out += static_cast<char>(c);
      } else {
        out += kAlphabet[c % std::size(kAlphabet)];
      }
    }
    return out;
  }

  FuzzedDataProvider in_;
};

inline std::string Show(const Text& t) {
  if (t.IsAbsent()) return "<absent>";
  std::string s;
  for (unsigned char c : t.View()) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return "[" + s + "]";
}

// Aborts, naming the operands, when the fast and the reference result differ.
inline void RequireSame(bool same, const char* what, std::initializer_list<Text> operands,
                        const std::string& fast, const std::string& slow) {
  if (same) return;
  std::fprintf(stderr, "%s differs from the reference\n", what);
  for (const Text& t : operands) std::fprintf(stderr, "  operand %s\n", Show(t).c_str());
  std::fprintf(stderr, "  fast      %s\n  reference %s\n", fast.c_str(), slow.c_str());
  std::abort();
}

inline bool Same(const Text& a, const Text& b) { return a == b && a.IsAbsent() == b.IsAbsent(); }

}  // namespace lumivo::fuzz

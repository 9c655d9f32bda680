/*
 * Byte-level helpers where only ASCII matters: a comparison that ignores ASCII case, a strict
 * decimal parser, and a size formatter that divides by 1024 until under 1024 or at TiB.
 */
#include "text/ascii.h"

#include <charconv>
#include <cstdio>

namespace lumivo {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::int64_t ParseCount(std::string_view digits) {
  // from_chars alone would take a leading '-' and stop at the first other byte.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars reports result_out_of_range past the int64 maximum, which gives -1 like any other
  // failure.
  return error == std::errc() && end == digits.data() + digits.size() ? value : -1;
}

std::string FormatBytes(std::int64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // For 1536 the loop runs once, giving "1.5 KiB". It stops at TiB, so larger sizes show as many
  // TiB.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    // Values under 1024, negative ones included, print as the exact integer.
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  }
  return text;
}

}  // namespace lumivo

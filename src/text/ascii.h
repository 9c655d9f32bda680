// Small helpers over plain bytes where only ASCII has meaning: header names, file
// extensions, decimal counts, sizes shown to the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivo {

// True when `a` and `b` differ at most in the case of ASCII letters; other bytes
// (GBK, UTF-8) must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// A count written in decimal digits only ("0", "1048576"); -1 for anything else: empty,
// a sign, a blank, a digit beyond what int64 holds.
std::int64_t ParseCount(std::string_view digits);

// A byte count in binary units, one decimal: "830 B", "1.5 KiB", "4.2 MiB", "1.0 GiB".
std::string FormatBytes(std::int64_t bytes);

}  // namespace lumivo

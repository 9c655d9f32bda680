// Readable failure messages for texts and byte sets: quoted, with bytes outside
// printable ASCII as \xNN, absent shown as such.
#pragma once

#include <cstdio>
#include <ostream>
#include <string_view>

#include "text/text.h"

namespace lumivo {

inline void PrintEscaped(std::string_view bytes, std::ostream* os) {
  *os << '"';
  for (unsigned char c : bytes) {
    if (c == '\r') {
      *os << "\\r";
    } else if (c == '\n') {
      *os << "\\n";
    } else if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      *os << c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      *os << hex;
    }
  }
  *os << '"';
}

inline void PrintTo(const Text& text, std::ostream* os) {
  if (text.IsAbsent()) {
    *os << "(absent)";
  } else {
    PrintEscaped(text.View(), os);
  }
}

inline void PrintTo(const Bytes& bytes, std::ostream* os) {
  if (bytes.IsAbsent()) {
    *os << "(absent)";
  } else {
    PrintEscaped(bytes.View(), os);
  }
}

}  // namespace lumivo

#include "text/codepage_portable.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/cp936_table.h"

namespace lumivo::portable {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr std::uint16_t kDefaultChar = '?';
constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;

// Both tables are made from the sorted pairs at compile time: a lookup per character
// instead of a binary search, and, being constants, they cost a process only the pages
// it reads (a short page of Chinese touches a few), where tables built at start-up
// would be written whole first.

using CodeBytes = std::array<unsigned char, 2>;  // a code's bytes in output order

// The number of bytes of `code`: one-byte codes are never 81..FE, the lead bytes of pairs.
constexpr unsigned CodeLength(const CodeBytes& code) {
  return 1 + (static_cast<unsigned>(code[0] - kFirstLead) <= kLastLead - kFirstLead);
}

// Which 256-unit pages (by a unit's high byte) hold any code: ASCII's page and those of
// the pairs.
constexpr std::array<bool, 0x100> kPageUsed = [] {
  std::array<bool, 0x100> used{};
  used[0] = true;
  for (const cp936::Pair& p : cp936::kEncode) used[p.from >> 8] = true;
  return used;
}();

constexpr std::size_t kUsedPages = [] {
  std::size_t n = 0;
  for (bool used : kPageUsed) n += used;
  return n;
}();

// Unit -> code, in pages of 256 units indexed by the unit's high byte. The pages without
// any code (about half of them) share one page of "?", which keeps the table near 57 KiB
// instead of 128.
struct EncodeTable {
  using Page = std::array<CodeBytes, 0x100>;

  constexpr const CodeBytes& operator[](std::uint32_t unit) const {
    return pages[pageOf[unit >> 8]][unit & 0xFF];
  }

  std::array<std::uint8_t, 0x100> pageOf{};  // 0: no code at all
  std::array<Page, kUsedPages + 1> pages{};
};

constexpr EncodeTable kEncodeTable = [] {
  EncodeTable t;
  for (auto& page : t.pages) {
    for (CodeBytes& code : page) code = CodeBytes{kDefaultChar, 0};
  }
  std::uint8_t next = 1;
  for (unsigned high = 0; high < 0x100; ++high) {
    if (kPageUsed[high]) t.pageOf[high] = next++;
  }
  auto set = [&t](std::uint32_t unit, std::uint16_t code) {
    t.pages[t.pageOf[unit >> 8]][unit & 0xFF] =
        code > 0xFF ? CodeBytes{static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)}
                    : CodeBytes{static_cast<unsigned char>(code), 0};
  };
  for (std::uint32_t u = 0; u < 0x80; ++u) set(u, static_cast<std::uint16_t>(u));
  for (const cp936::Pair& p : cp936::kEncode) set(p.from, p.to);
  return t;
}();

// Double-byte code -> unit.
using DecodeTable = std::array<std::uint16_t, (kLastLead - kFirstLead + 1) * 0x100>;
constexpr DecodeTable kDecodeTable = [] {
  DecodeTable t{};
  for (std::uint16_t& unit : t) unit = kDefaultChar;
  for (const cp936::Pair& p : cp936::kDecode) t[p.from - (kFirstLead << 8)] = p.to;
  return t;
}();

// Windows' UTF-8 reader, for the lead byte at s[i] (0x80 or above). Appends the character
// or one U+FFFD and returns the offset after what it consumed.
std::size_t DecodeUtf8Sequence(std::string_view s, std::size_t i, char16_t* out, std::size_t* o) {
  // Continuation bytes after each lead: C0, C1 and F5..FF start nothing.
  static constexpr std::array<std::uint8_t, 128> kLength = [] {
    std::array<std::uint8_t, 128> a{};
    for (unsigned b = 0xC2; b <= 0xDF; ++b) a[b - 0x80] = 1;
    for (unsigned b = 0xE0; b <= 0xEF; ++b) a[b - 0x80] = 2;
    for (unsigned b = 0xF0; b <= 0xF4; ++b) a[b - 0x80] = 3;
    return a;
  }();
  static constexpr std::uint8_t kMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
  const auto lead = static_cast<unsigned char>(s[i]);
  const unsigned len = kLength[lead - 0x80];
  std::uint32_t cp = lead & kMask[len];
  std::size_t p = i + 1;
  // The payload of the continuation byte at p, or 0x40 and up when there is none.
  auto payload = [&s](std::size_t at) -> unsigned {
    return at < s.size() ? (static_cast<unsigned char>(s[at]) ^ 0x80u) : 0x80u;
  };
  bool ok = false;
  // Each step accepts a byte before it judges the value so far, so an overlong or
  // out-of-range start takes its first continuation byte into the same U+FFFD.
  switch (len) {
    case 3: {
      const unsigned c = payload(p);
      if (c >= 0x40) break;
      cp = (cp << 6) | c;
      ++p;
      if (cp < 0x10) break;  // overlong
      [[fallthrough]];
    }
    case 2: {
      const unsigned c = payload(p);
      if (c >= 0x40) break;
      cp = (cp << 6) | c;
      if (cp >= (0x110000 >> 6)) break;  // beyond U+10FFFF: this byte is not taken
      ++p;
      if (cp < 0x20) break;  // overlong
      if (cp >= (0xD800 >> 6) && cp <= (0xDFFF >> 6)) break;  // encoded surrogate
      [[fallthrough]];
    }
    case 1: {
      const unsigned c = payload(p);
      if (c >= 0x40) break;
      cp = (cp << 6) | c;
      ++p;
      ok = true;
      break;
    }
    default:
      break;
  }
  if (!ok) {
    out[(*o)++] = kReplacement;
  } else if (cp < 0x10000) {
    out[(*o)++] = static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out[(*o)++] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[(*o)++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
  return p;
}

std::u16string DecodeUtf8(std::string_view s) {
  // Never more units than bytes: a 4-byte sequence gives two units, others one at most.
  std::u16string out(s.size(), u'\0');
  char16_t* dst = out.data();
  std::size_t o = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      dst[o++] = b;
      ++i;
    } else {
      i = DecodeUtf8Sequence(s, i, dst, &o);
    }
  }
  out.resize(o);
  return out;
}

std::u16string DecodeCp936(std::string_view s) {
  const DecodeTable& decode = kDecodeTable;
  std::u16string out(s.size(), u'\0');
  char16_t* dst = out.data();
  std::size_t o = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      dst[o++] = b;
      ++i;
    } else if (b >= kFirstLead && b <= kLastLead && i + 1 < s.size() && s[i + 1] != '\0') {
      // Windows takes any non-zero byte as the second of a pair, valid or not.
      dst[o++] = decode[((b - kFirstLead) << 8) | static_cast<unsigned char>(s[i + 1])];
      i += 2;
    } else {
      dst[o++] = b == 0x80 ? 0x20AC : b == 0xFF ? 0xF8F5 : kDefaultChar;
      ++i;
    }
  }
  out.resize(o);
  return out;
}

std::string EncodeUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 3);
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t cp = units[i];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;  // a lone surrogate
    }
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::string EncodeCp936(std::u16string_view units) {
  const EncodeTable& encode = kEncodeTable;
  std::string out(units.size() * 2, '\0');
  std::size_t o = 0;
  for (char16_t u : units) {
    const CodeBytes& code = encode[u];
    out[o++] = static_cast<char>(code[0]);
    if (CodeLength(code) == 2) out[o++] = static_cast<char>(code[1]);
  }
  out.resize(o);
  return out;
}

}  // namespace

// One pass from UTF-8 to code page 936 with the results of the two steps above: ASCII
// runs are copied sixteen bytes at a time, well-formed two- and three-byte sequences index
// the unit table directly, and everything else (four-byte and malformed sequences, the
// end of the input inside a sequence) goes through Windows' reader one sequence at a time.
std::string Utf8ToCodePage936(std::string_view s) {
  const EncodeTable& encode = kEncodeTable;
  // Never more bytes out than in (see the reader); one spare byte because every code is
  // written as two bytes and the pointer then advances by one or two.
  std::string out(s.size() + 1, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* const begin = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = begin + s.size();
  const auto* p = begin;
  const auto put = [&encode, &o](std::uint32_t unit) {
    const CodeBytes& code = encode[unit];
    o[0] = code[0];
    o[1] = code[1];
    o += CodeLength(code);
  };
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  while (p < end) {
    while (end - p >= 16) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      if (((a | b) & kHigh) != 0) break;
      std::memcpy(o, p, 16);
      o += 16;
      p += 16;
    }
    while (p < end && *p < 0x80) *o++ = *p++;
    while (p < end && *p >= 0x80) {
      const unsigned lead = *p;
      if (lead >= 0xE0 && lead <= 0xEF && end - p >= 3) {
        const unsigned c1 = p[1] ^ 0x80u;
        const unsigned c2 = p[2] ^ 0x80u;
        const std::uint32_t unit = ((lead & 0x0Fu) << 12) | (c1 << 6) | c2;
        if ((c1 | c2) < 0x40 && unit >= 0x800 && (unit < 0xD800 || unit > 0xDFFF)) {
          put(unit);
          p += 3;
          continue;
        }
      } else if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2) {
        const unsigned c1 = p[1] ^ 0x80u;
        if (c1 < 0x40) {
          put(((lead & 0x1Fu) << 6) | c1);
          p += 2;
          continue;
        }
      }
      char16_t units[2];
      std::size_t n = 0;
      p = begin + DecodeUtf8Sequence(s, static_cast<std::size_t>(p - begin), units, &n);
      for (std::size_t i = 0; i < n; ++i) put(units[i]);
    }
  }
  out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

std::u16string MultiByteToWide(unsigned codePage, std::string_view bytes) {
  return codePage == 65001 ? DecodeUtf8(bytes) : DecodeCp936(bytes);
}

std::string WideToMultiByte(unsigned codePage, std::u16string_view units) {
  return codePage == 65001 ? EncodeUtf8(units) : EncodeCp936(units);
}

}  // namespace lumivo::portable

/*
 * Implements the text primitives over GBK byte strings, where a byte of 0x80 or above begins a
 * two-byte character and any other byte is a character alone. Small helpers in the unnamed
 * namespace read bytes as unsigned, step one character at a time and recognise the two blanks. The
 * searching primitives hand the matching to search::FindFrom and search::Finder and keep only the
 * position arithmetic. Results that hold only texts' bytes go through TextFromTextBytes, which
 * skips the zero-byte scan and makes an empty result absent.
 */
#include "text/text.h"

#include <algorithm>
#include <cstring>

#include "text/fatal.h"
#include "text/gbk_literal.h"
#include "text/search.h"

namespace lumivo {
namespace {

using namespace literals;

// Proved by every compiler that builds this file (GCC, MinGW GCC, Clang): the literals'
// bytes do not depend on a compiler's execution character set.
static_assert(std::string_view("获取"_gbk) == "\xBB\xF1\xC8\xA1");
static_assert(std::string_view("运行时出错!"_gbk) == "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!");
static_assert(std::string_view("“%s”"_gbk) == "\xA1\xB0%s\xA1\xB1");

using Offset = std::int64_t;  // wide enough for start - 1 with any int start

unsigned char At(std::string_view s, Offset p) { return static_cast<unsigned char>(s[p]); }

bool IsLeadByte(unsigned char c) { return c >= 0x80; }

// Only ASCII A to Z fold, by adding 0x20 ('A', 0x41, becomes 'a', 0x61); every other byte,
// including any of 0x80 or above, comes back unchanged.
unsigned char FoldAscii(unsigned char c) { return (c >= 0x41 && c <= 0x5A) ? c + 0x20 : c; }

// A lead byte in the last position steps to one past the end, so loops written as p < length stop
// there instead of reading a missing partner.
Offset NextChar(std::string_view s, Offset p) { return p + (IsLeadByte(At(s, p)) ? 2 : 1); }

// Length of the blank character at p, or 0 when the character there is not blank.
int BlankAt(std::string_view s, Offset p) {
  const Offset n = static_cast<Offset>(s.size());
  if (At(s, p) == 0x20) return 1;
  // The p + 1 < n check keeps a lone 0xA1 at the very end from reading past the text; such a byte
  // counts as not blank.
  if (At(s, p) == 0xA1 && p + 1 < n && At(s, p + 1) == 0xA1) return 2;
  return 0;
}

// Turns a 1-based start into a 0-based byte offset: an absent start, 0 or any negative start gives
// 0, and a start of 5 gives 4.
Offset ScanStart(std::optional<int> start) {
  return start ? std::max<Offset>(Offset{*start} - 1, 0) : 0;
}

}  // namespace

Text::Text(const char* s) : bytes_(s ? s : ""), present_(s != nullptr) {}

Text::Text(std::string_view bytes)
    : bytes_(bytes.substr(0, bytes.find('\0'))), present_(true) {}

// The buffer is moved in first and only then cut, so a string without a zero byte is kept without
// any copy.
Text::Text(std::string&& bytes) : bytes_(std::move(bytes)), present_(true) {
  const std::size_t zero = bytes_.find('\0');
  if (zero != std::string::npos) bytes_.resize(zero);
}

Text AbsentWhenEmpty(std::string bytes) {
  return bytes.empty() ? Text() : Text(std::move(bytes));
}

// Being a friend, it writes the private members directly; an empty buffer leaves the default,
// absent text untouched.
Text TextFromTextBytes(std::string bytes) {
  Text text;
  if (bytes.empty()) return text;
  text.bytes_ = std::move(bytes);
  text.present_ = true;
  return text;
}

Bytes BytesAbsentWhenEmpty(std::string bytes) {
  return bytes.empty() ? Bytes() : Bytes(std::move(bytes));
}

int TextLength(const Text& text) { return text.Length(); }

Text TextLeft(const Text& text, int n) {
  // substr clamps its count, so an n beyond the length gives the whole text; an n at or below 0
  // never reaches substr, whose count is unsigned.
  if (n <= 0) return Text();
  return TextFromTextBytes(std::string(text.View().substr(0, n)));
}

Text TextRight(const Text& text, int n) {
  if (n <= 0) return Text();
  const std::string_view s = text.View();
  // Clamping first keeps s.size() - take from going below zero: with "abcdef" and n 10, take is 6
  // and the whole text comes back; with n 2 the result is "ef".
  const std::size_t take = std::min<std::size_t>(n, s.size());
  return TextFromTextBytes(std::string(s.substr(s.size() - take)));
}

Text TextMid(const Text& text, int start, int n) {
  const int length = text.Length();
  // A start past the end gives an absent text; a count running past the end is cut by substr, so
  // TextMid("abcdef", 5, 10) gives "ef".
  if (start < 1 || start > length || n <= 0) return Text();
  return TextFromTextBytes(std::string(text.View().substr(start - 1, n)));
}

int FindText(const Text& text, const Text& sought, std::optional<int> start, bool ignoreCase) {
  const Offset b = ScanStart(start);
  return search::FindFrom(text.View(), sought.View(), static_cast<std::size_t>(b), ignoreCase);
}

int FindTextReverse(const Text& text, const Text& sought, std::optional<int> start,
                    bool ignoreCase) {
  const std::string_view w = sought.View();
  const Offset length = text.Length();
  // The scan covers the bytes before position start: "abcabc" with start 5 keeps "abca". An absent
  // start keeps all six bytes, a start of 1 or below keeps none, and a start past the end is
  // pulled back to the length.
  const Offset m = start ? std::clamp<Offset>(Offset{*start} - 1, 0, length) : length;
  // An empty sought text is found at position 1 whenever the kept prefix has any byte.
  if (w.empty()) return m > 0 ? 1 : -1;
  // Forward through the first m bytes, overlapping occurrences included; the last counts.
  const std::string_view s = text.View().substr(0, static_cast<std::size_t>(m));
  search::Finder finder(s, w, ignoreCase);
  int r = -1;
  for (std::size_t p = 0;;) {
    const std::size_t c = finder.Next(p);
    if (c == search::kNone) return r;
    // With "abcabc" and "bc" the matches lie at offsets 1 and 4, so the result is 5; with "aaa"
    // and "aa" they lie at 0 and 1, so the result is 2.
    r = static_cast<int>(c + 1);
    // Stepping one whole character past the match start, not past the whole match, lets an
    // overlapping occurrence begin inside it while never landing on a trail byte.
    p = c + (search::IsLead(s[c]) ? 2 : 1);
  }
}

Text ToLower(const Text& text) {
  std::string out(text.View());
  const Offset length = static_cast<Offset>(out.size());
  // NextChar skips a lead byte together with its partner, so a partner byte between 0x41 and 0x5A
  // is never folded.
  for (Offset p = 0; p < length; p = NextChar(out, p)) {
    if (!IsLeadByte(At(out, p))) out[p] = static_cast<char>(FoldAscii(At(out, p)));
  }
  return TextFromTextBytes(std::move(out));
}

Text TrimBoth(const Text& text) {
  const std::string_view s = text.View();
  const std::size_t length = s.size();
  std::size_t begin = 0;
  // Leading blanks may mix single spaces and full-width pairs; each step advances by the blank's
  // own length.
  while (begin < length) {
    const int blank = BlankAt(s, static_cast<Offset>(begin));
    if (blank == 0) break;
    begin += blank;
  }
  // A text made only of blanks, or an empty one, gives an absent result.
  if (begin == length) return Text();
  // An unpartnered final byte is cut off alone; blanks before it stay.
  if (search::IsLead(s[length - 1]) && search::BeginsCharacter(s, begin, length - 1)) {
    return TextFromTextBytes(std::string(s.substr(begin, length - 1 - begin)));
  }
  // Back over trailing blanks from the end, which begins no character of its own. A lead
  // byte just before a character start ends a pair; a byte below 0x80 there is a
  // character of its own unless an odd run of lead bytes precedes it.
  std::size_t end = length;
  while (end > begin) {
    if (search::IsLead(s[end - 1])) {
      // Only a full-width space pair is taken off the end; any other character ending in a byte of
      // 0x80 or above stops the trim.
      if (s[end - 1] != '\xA1' || s[end - 2] != '\xA1') break;
      end -= 2;
    } else if (s[end - 1] == ' ' && search::BeginsCharacter(s, begin, end - 1)) {
      end -= 1;
    } else {
      break;
    }
  }
  return TextFromTextBytes(std::string(s.substr(begin, end - begin)));
}

Text RemoveAllSpaces(const Text& text) {
  const std::string_view s = text.View();
  const Offset length = static_cast<Offset>(s.size());
  std::string out;
  out.reserve(s.size());
  for (Offset p = 0; p < length; p = NextChar(s, p)) {
    // The break comes before BlankAt and the append, which would otherwise read the missing
    // partner byte.
    if (IsLeadByte(At(s, p)) && p == length - 1) break;  // unpartnered: dropped
    if (BlankAt(s, p) > 0) continue;
    out.append(s.substr(p, IsLeadByte(At(s, p)) ? 2 : 1));
  }
  return TextFromTextBytes(std::move(out));
}

Text ReplaceSubtext(const Text& text, const Text& sought, const Text& replacement,
                    std::optional<int> start, std::optional<int> count, bool caseSensitive) {
  const std::string_view s = text.View();
  const std::string_view w = sought.View();
  const std::size_t length = s.size();
  const std::size_t b = static_cast<std::size_t>(ScanStart(start));
  // A count of 3 replaces at most three occurrences; a negative count and an absent one both mean
  // no limit, while 0 returns the text unchanged.
  const bool limited = count && *count >= 0;
  int budget = limited ? *count : 0;
  // These early returns give the whole text back untouched, so the final-byte trimming below does
  // not apply to them.
  if (length == 0 || w.empty() || b >= length || (limited && budget == 0)) {
    return TextFromTextBytes(std::string(s));
  }
  std::string out;
  // Room for the text as it is: most replacements are no longer than what they replace.
  out.reserve(length);
  out.append(s.substr(0, b));
  search::Finder finder(s, w, !caseSensitive);
  // The scan goes on after each replacement from the byte after it, a character start.
  std::size_t p = b;
  for (;;) {
    const std::size_t c = finder.Next(p);
    if (c == search::kNone) break;
    out.append(s.substr(p, c - p));
    out.append(replacement.View());
    // p jumps past the whole match, so occurrences never overlap: "aaaa" with "aa" replaced by "b"
    // gives "bb".
    p = c + w.size();
    // Once the budget is spent the rest is appended as it stands, its final byte included: "a-b-c"
    // with "-", "+" and count 1 gives "a+b-c".
    if (limited && --budget == 0) {
      out.append(s.substr(p));
      return TextFromTextBytes(std::move(out));
    }
  }
  // With nothing more to replace the scan runs to the end. A one-byte sought text lets
  // it stop on the last byte: a lead byte there has no partner and is dropped.
  std::size_t end = length;
  if (w.size() == 1 && p < length && search::IsLead(s[length - 1]) &&
      search::BeginsCharacter(s, p, length - 1)) {
    end = length - 1;
  }
  out.append(s.substr(p, end - p));
  return TextFromTextBytes(std::move(out));
}

TextArray SplitText(const Text& text, const Text& separator) {
  const std::string_view s = text.View();
  const std::string_view sep = separator.View();
  TextArray pieces;
  if (s.empty()) return pieces;
  if (sep.empty()) {
    TextArrayAppend(&pieces, TextFromTextBytes(std::string(s)));
    return pieces;
  }
  // The false argument turns off case folding, giving the exact-byte split.
  search::Finder finder(s, sep, false);
  std::size_t q = 0;  // where the current piece begins, a character start
  // "a,,b," split on "," gives "a", an absent element for the empty piece between the commas, and
  // "b"; after the last comma q equals the size, so no final piece is added.
  for (std::size_t c; (c = finder.Next(q)) != search::kNone; q = c + sep.size()) {
    TextArrayAppend(&pieces, TextFromTextBytes(std::string(s.substr(q, c - q))));
  }
  if (q < s.size()) TextArrayAppend(&pieces, TextFromTextBytes(std::string(s.substr(q))));
  return pieces;
}

std::int32_t ToInt(const Text& text) {
  const std::string_view s = text.View();
  const Offset length = static_cast<Offset>(s.size());
  std::string ascii;
  ascii.reserve(s.size());
  for (Offset p = 0; p < length; p = NextChar(s, p)) {
    const unsigned char c = At(s, p);
    if (!IsLeadByte(c)) {
      ascii.push_back(static_cast<char>(c));
      continue;
    }
    if (p == length - 1) break;  // unpartnered: dropped
    const unsigned char d = At(s, p + 1);
    // A pair led by 0xA3 becomes the byte 0x80 below its second byte: 0xA3 0xB1 gives 0x31, the
    // digit 1, and 0xA3 0xAD gives 0x2D, the minus sign.
    if (c == 0xA3 && d >= 0xA1 && d <= 0xFE) {
      ascii.push_back(static_cast<char>(d - 0x80));
    } else if (c == 0xA1 && d == 0xA1) {
      ascii.push_back(' ');
    } else if (c == 0xA1 && d == 0xAB) {
      ascii.push_back('~');
    } else if (c == 0xA1 && (d == 0xEE || d == 0xEF)) {
      ascii.push_back('*');
    } else {
      // Other pairs are copied whole; their first byte is neither a digit, a sign nor white space,
      // so digit reading stops there.
      ascii.append(s.substr(p, 2));
    }
  }
  std::size_t i = 0;
  while (i < ascii.size() && (ascii[i] == ' ' || (ascii[i] >= 0x09 && ascii[i] <= 0x0D))) ++i;
  bool negative = false;
  if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) negative = ascii[i++] == '-';
  std::uint32_t value = 0;
  for (; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(ascii[i] - '0');
  }
  // Negation is done unsigned, so it wraps instead of overflowing: "-12" gives 12, then
  // 4294967284, which converts back to -12; "4294967297" wraps to 1.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

Text CharFromCode(unsigned char code) {
  if (code == 0) return Text();
  return Text(std::string_view(reinterpret_cast<const char*>(&code), 1));
}

Text BlankText(int n) { return n <= 0 ? Text() : Text(std::string(n, ' ')); }

Text ConcatText(std::initializer_list<Text> parts) {
  std::string out;
  for (const Text& part : parts) out.append(part.View());
  // Built through the string_view constructor, so the result is present even when every part is
  // empty or absent.
  return Text(std::string_view(out));
}

int CompareText(const Text& a, const Text& b) {
  // std::string_view compares as unsigned bytes through char_traits<char>::compare.
  const int c = a.View().compare(b.View());
  // Normalises the arbitrary sign that compare returns to exactly -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Bytes TextToBytes(const Text& text) { return BytesAbsentWhenEmpty(text.Str()); }

Text BytesToText(const Bytes& bytes) {
  const std::string_view b = bytes.View();
  return TextFromTextBytes(std::string(b.substr(0, b.find('\0'))));
}

Text BytesToText(Bytes&& bytes) {
  // The moved-from argument is marked absent, and the swap leaves its buffer empty, so it ends up
  // like a default Bytes.
  bytes.present_ = false;
  std::string b;
  b.swap(bytes.bytes_);
  const size_t zero = b.find('\0');
  if (zero != std::string::npos) b.resize(zero);
  return TextFromTextBytes(std::move(b));
}

int BytesLength(const Bytes& bytes) { return bytes.Length(); }

Bytes BytesLeft(const Bytes& bytes, int n) {
  if (n <= 0) return Bytes();
  return BytesAbsentWhenEmpty(std::string(bytes.View().substr(0, n)));
}

Bytes BlankBytes(int n) { return n <= 0 ? Bytes() : Bytes(std::string(n, '\0')); }

Bytes ConcatBytes(std::initializer_list<Bytes> parts) {
  std::string out;
  for (const Bytes& part : parts) out.append(part.View());
  return BytesAbsentWhenEmpty(std::move(out));
}

// Only tells equal from unequal: any difference gives 1, never -1, so the result cannot order two
// byte sets.
int CompareBytes(const Bytes& a, const Bytes& b) { return a.View() == b.View() ? 0 : 1; }

int TextArraySize(const TextArray& array) { return static_cast<int>(array.Elements().size()); }

Text TextArrayAt(const TextArray& array, int i) {
  if (i < 1) FatalRuntimeError(4, "数组成员引用下标必须大于等于1"_gbk);
  if (i > TextArraySize(array)) FatalRuntimeError(1, "数组成员引用下标超出定义范围"_gbk);
  // Position i maps to element i - 1; the two checks above run first and in this order, so an
  // index of 0 reports code 4 even on an empty array.
  return array.Elements()[i - 1];
}

// Elements are stored as given, absent ones included, which is how SplitText keeps its empty
// pieces.
void TextArrayAppend(TextArray* array, const Text& t) { array->elements_.push_back(t); }

void TextArrayAppend(TextArray* array, Text&& t) { array->elements_.push_back(std::move(t)); }

}  // namespace lumivo

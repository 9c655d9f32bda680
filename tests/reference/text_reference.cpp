/*
 * Byte-level text routines for GBK-style double-byte text. A byte at or above 0x80 starts a
 * two-byte character, and each scan steps by whole characters from its first offset, so a match is
 * only tried at those character starts. Positions taken and returned are one-based, and -1 means
 * not found. Case folding touches ASCII letters only. ExtractBetween and ReplaceMany are built
 * from FindText and ReplaceSubtext, which share the helpers for matching, stepping and start
 * positions.
 */
#include "reference/text_reference.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/codepage_portable.h"
#include "text/gbk_literal.h"

namespace lumivo::reference {
namespace {

using Offset = std::int64_t;

// The cast to unsigned keeps the 0x80 and 0xA1 comparisons right where char is signed; callers
// must keep p inside the text.
unsigned char At(std::string_view s, Offset p) { return static_cast<unsigned char>(s[p]); }

bool IsLeadByte(unsigned char c) { return c >= 0x80; }

unsigned char FoldAscii(unsigned char c) { return (c >= 0x41 && c <= 0x5A) ? c + 0x20 : c; }

bool MatchesAt(std::string_view text, Offset p, std::string_view sought, bool ignoreCase) {
  if (!ignoreCase) return text.compare(p, sought.size(), sought) == 0;
  for (std::size_t i = 0; i < sought.size(); ++i) {
    if (FoldAscii(At(text, p + i)) != FoldAscii(static_cast<unsigned char>(sought[i]))) {
      return false;
    }
  }
  return true;
}

// If a lead byte is the very last byte, p lands one past the end; each caller's length-minus-p
// test then fails and ends the scan.
Offset NextChar(std::string_view s, Offset p) { return p + (IsLeadByte(At(s, p)) ? 2 : 1); }

// Counts an ASCII space as a one-byte blank and the byte pair 0xA1 0xA1 as a two-byte blank; the
// pair needs both bytes present.
int BlankAt(std::string_view s, Offset p) {
  const Offset n = static_cast<Offset>(s.size());
  if (At(s, p) == 0x20) return 1;
  if (At(s, p) == 0xA1 && p + 1 < n && At(s, p + 1) == 0xA1) return 2;
  return 0;
}

// Turns a one-based start into an offset: absent, 1, 0 or negative all give 0, and 5 gives 4.
Offset ScanStart(std::optional<int> start) {
  return start ? std::max<Offset>(Offset{*start} - 1, 0) : 0;
}

}  // namespace

int FindText(const Text& text, const Text& sought, std::optional<int> start, bool ignoreCase) {
  const std::string_view s = text.View();
  const std::string_view w = sought.View();
  const Offset length = static_cast<Offset>(s.size());
  const Offset size = static_cast<Offset>(w.size());
  const Offset b = ScanStart(start);
  // An empty sought text is found at 1 whenever the start lies inside the text: for "abc", start 4
  // gives offset 3, which is not below 3, so -1.
  if (size == 0) return b < length ? 1 : -1;
  for (Offset p = b; length - p >= size; p = NextChar(s, p)) {
    if (MatchesAt(s, p, w, ignoreCase)) return static_cast<int>(p + 1);
  }
  return -1;
}

int FindTextReverse(const Text& text, const Text& sought, std::optional<int> start,
                    bool ignoreCase) {
  const std::string_view s = text.View();
  const std::string_view w = sought.View();
  const Offset length = static_cast<Offset>(s.size());
  const Offset size = static_cast<Offset>(w.size());
  // m bounds where a match may end. For "abab", sought "ab" and no start, matches sit at offsets 0
  // and 2, giving 3; with start 4, m is 3, so only offset 0 fits and the answer is 1.
  const Offset m = start ? std::clamp<Offset>(Offset{*start} - 1, 0, length) : length;
  if (size == 0) return m > 0 ? 1 : -1;
  Offset r = -1;
  // The scan runs forward and keeps the last hit, so candidates stay on character starts counted
  // from offset 0.
  for (Offset p = 0; m - p >= size; p = NextChar(s, p)) {
    if (MatchesAt(s, p, w, ignoreCase)) r = p + 1;
  }
  return static_cast<int>(r);
}

Text TrimBoth(const Text& text) {
  const std::string_view s = text.View();
  const Offset length = static_cast<Offset>(s.size());
  Offset begin = 0;
  while (begin < length) {
    const int blank = BlankAt(s, begin);
    if (blank == 0) break;
    begin += blank;
  }
  // The trailing blank run is tracked while stepping forward by characters, so a 0xA1 byte inside
  // another character is never taken for a blank.
  Offset runStart = -1;
  Offset p = begin;
  while (p < length) {
    // A lone lead byte at the end is dropped, and blanks just before it are kept.
    if (IsLeadByte(At(s, p)) && p == length - 1) {
      return AbsentWhenEmpty(std::string(s.substr(begin, p - begin)));
    }
    const int blank = BlankAt(s, p);
    if (blank > 0) {
      if (runStart < 0) runStart = p;
    } else {
      runStart = -1;
    }
    p = NextChar(s, p);
  }
  const Offset end = runStart < 0 ? length : runStart;
  return AbsentWhenEmpty(std::string(s.substr(begin, end - begin)));
}

Text ReplaceSubtext(const Text& text, const Text& sought, const Text& replacement,
                    std::optional<int> start, std::optional<int> count, bool caseSensitive) {
  const std::string_view s = text.View();
  const std::string_view w = sought.View();
  const Offset length = static_cast<Offset>(s.size());
  const Offset size = static_cast<Offset>(w.size());
  const Offset b = ScanStart(start);
  // A negative count means no limit, the same as an absent one; a count of 0 returns the text
  // unchanged.
  const bool limited = count && *count >= 0;
  int budget = limited ? *count : 0;
  if (length == 0 || size == 0 || b >= length || (limited && budget == 0)) {
    return AbsentWhenEmpty(std::string(s));
  }
  // Bytes before the start are copied untouched and never searched.
  std::string out(s.substr(0, b));
  Offset p = b;
  while (length - p >= size) {
    if (MatchesAt(s, p, w, !caseSensitive)) {
      out.append(replacement.View());
      p += size;
      if (limited && --budget == 0) break;
    } else if (IsLeadByte(At(s, p)) && p == length - 1) {
      p = length;
      break;
    } else {
      const Offset next = NextChar(s, p);
      out.append(s.substr(p, next - p));
      p = next;
    }
  }
  // Appends whatever remains after the last step: text shorter than the sought text, or everything
  // after the limit was reached.
  if (p < length) out.append(s.substr(p));
  return AbsentWhenEmpty(std::move(out));
}

// Empty text gives no pieces, and an empty separator gives the whole text as one piece. For
// "a,,b," split on ",", the pieces are "a", an empty piece and "b"; a trailing separator adds no
// empty last piece. Matching is always case-sensitive.
TextArray SplitText(const Text& text, const Text& separator) {
  const std::string_view s = text.View();
  const std::string_view sep = separator.View();
  const Offset length = static_cast<Offset>(s.size());
  const Offset size = static_cast<Offset>(sep.size());
  TextArray pieces;
  if (length == 0) return pieces;
  if (size == 0) {
    TextArrayAppend(&pieces, Text(s));
    return pieces;
  }
  Offset p = 0;
  Offset q = 0;
  while (length - p >= size) {
    if (MatchesAt(s, p, sep, false)) {
      TextArrayAppend(&pieces, AbsentWhenEmpty(std::string(s.substr(q, p - q))));
      p += size;
      q = p;
    } else {
      if (IsLeadByte(At(s, p)) && p == length - 1) break;
      p = NextChar(s, p);
    }
  }
  if (q < length) TextArrayAppend(&pieces, Text(s.substr(q)));
  return pieces;
}

// For source "a[xy]b" with left "[" and right "]": the left is found at 2 and moved past to 3, the
// right is searched from 3 and found at 5, and TextMid(source, 3, 2) gives "xy". The marker "#引号"
// in either delimiter stands for a double quote.
Text ExtractBetween(const Text& source, const Text& left, const Text& right, int start,
                    bool ignoreCase) {
  using namespace literals;
  const Text l = reference::ReplaceSubtext(left, "#引号"_gbk, "\"", std::nullopt, std::nullopt, true);
  const Text r = reference::ReplaceSubtext(right, "#引号"_gbk, "\"", std::nullopt, std::nullopt, true);
  int p = reference::FindText(source, l, start, ignoreCase);
  if (p != -1) p += TextLength(l);
  const int q = reference::FindText(source, r, p, ignoreCase);
  if (p == -1 || q == -1) return Text();
  return TextMid(source, p, q - p);
}

Text ReplaceMany(const Text& text, std::optional<int> count, int start, bool caseSensitive,
                 const Text& sought1, const Text& replacement1, const Text& sought2,
                 const Text& replacement2, const Text& sought3, const Text& replacement3,
                 const Text& sought4, const Text& replacement4, const Text& sought5,
                 const Text& replacement5) {
  // Start 0 is taken as 1. Each pair is applied to the previous result, so a later pair can
  // rewrite what an earlier one inserted, and the count limits each pair separately.
  if (start == 0) start = 1;
  const Text* pairs[5][2] = {{&sought1, &replacement1},
                             {&sought2, &replacement2},
                             {&sought3, &replacement3},
                             {&sought4, &replacement4},
                             {&sought5, &replacement5}};
  Text t = text;
  for (const auto& pair : pairs) {
    t = reference::ReplaceSubtext(t, *pair[0], *pair[1], start, count, caseSensitive);
  }
  return t;
}

Text Utf8ToGbk(const Text& text) {
  const std::u16string units = portable::MultiByteToWide(65001, text.View());
  // The intermediate ends at its first zero unit.
  const std::u16string_view until = std::u16string_view(units).substr(0, units.find(u'\0'));
  return AbsentWhenEmpty(portable::WideToMultiByte(936, until));
}

}  // namespace lumivo::reference

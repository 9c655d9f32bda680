// SplitText, ReplaceSubtext, TrimBoth and ToInt on arbitrary bytes: results stay within
// their input and keep the rules for absent and empty operands.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/text.h"

using lumivo::Text;
using lumivo::fuzz::Require;

namespace {

// A byte of 0x80 or above; a lone one at the text's end is the byte ReplaceSubtext may drop in the
// self-replacement check below.
bool IsLead(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// With an empty text there are no pieces, and with an empty separator the only piece is the text
// itself. Otherwise the 1-based pieces, joined, give the text back, e.g. "a,b," with "," splits
// into "a" and "b", whose join "a,b" lacks only the final separator.
void CheckSplit(const Text& text, const Text& separator) {
  const lumivo::TextArray pieces = lumivo::SplitText(text, separator);
  const int n = lumivo::TextArraySize(pieces);
  if (text.Length() == 0) {
    Require(n == 0, "the empty text splits into nothing");
    return;
  }
  if (separator.Length() == 0) {
    Require(n == 1 && lumivo::TextArrayAt(pieces, 1) == text, "no separator: the text itself");
    return;
  }
  std::string joined;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) joined += separator.View();
    joined += lumivo::TextArrayAt(pieces, i).View();
  }
  // A separator at the very end adds no empty last piece, so it is missing from the join.
  Require(joined == text.View() || joined + separator.Str() == text.View(),
          "pieces joined by the separator give the text back");
}

void CheckReplace(const Text& text, const Text& sought, const Text& replacement,
                  std::optional<int> start, std::optional<int> count, bool caseSensitive) {
  const Text result =
      lumivo::ReplaceSubtext(text, sought, replacement, start, count, caseSensitive);
  Require(result.View().find('\0') == std::string::npos, "no zero byte in a text");
  // Start is 1-based, so the bytes before it stay: start 5 keeps 4 bytes, while 1, 0, -2 or absent
  // keep none.
  const std::size_t b = start ? static_cast<std::size_t>(*start > 1 ? *start - 1 : 0) : 0;
  Require(result.View().substr(0, b) == text.View().substr(0, b), "bytes before start stay");
  // An empty sought, a count of 0 or a start past the last byte leaves nothing to replace.
  if (sought.Length() == 0 || (count && *count == 0) || b >= text.View().size()) {
    Require(result == text, "nothing to replace: the text comes back unchanged");
  }
  // Replacing a text by itself changes nothing but the documented dropped final byte.
  const Text same = lumivo::ReplaceSubtext(text, sought, sought, start, count, true);
  const std::string_view t = text.View();
  Require(same == text || (!t.empty() && IsLead(t.back()) && same.View() == t.substr(0, t.size() - 1)),
          "replacing by itself gives the text back");
  // Deleting never makes a text longer.
  const Text deleted = lumivo::ReplaceSubtext(text, sought, Text(), start, count, caseSensitive);
  // Sought and the case flag stay as fuzzed; only the replacement is absent.
  Require(deleted.Length() <= text.Length(), "deleting does not lengthen");
}

// The trimmed text must be a prefix of what follows the leading blanks, so trailing trimming only
// shortens it from the end.
void CheckTrim(const Text& text) {
  const Text trimmed = lumivo::TrimBoth(text);
  const std::string_view t = text.View();
  std::size_t lead = 0;  // leading blanks: 0x20 and the full-width space A1 A1
  // Example: " " then A1 A1 then "ab" gives lead 3, and the trimmed text must start at "ab".
  while (lead < t.size()) {
    if (t[lead] == ' ') {
      lead += 1;
    } else if (t.substr(lead, 2) == "\xA1\xA1") {
      lead += 2;
    } else {
      break;
    }
  }
  // The size difference cannot go negative, since lead never passes t.size().
  Require(trimmed.Length() <= static_cast<int>(t.size() - lead), "trimming does not lengthen");
  Require(t.substr(lead, trimmed.View().size()) == trimmed.View(),
          "the trimmed text is the text after its leading blanks, cut at the end");
  Require(lumivo::TrimBoth(trimmed).Length() <= trimmed.Length(), "trimming again never grows");
}

// Appending a letter or prefixing a blank must not change the value read.
void CheckToInt(const Text& text) {
  const std::int32_t value = lumivo::ToInt(text);
  // Nothing after the number counts, and a blank before it is skipped.
  Require(lumivo::ToInt(Text(text.Str() + "x")) == value, "a letter after the text changes nothing");
  Require(lumivo::ToInt(Text(" " + text.Str())) == value, "a leading blank changes nothing");
  const std::string_view t = text.View();
  // At most 9 digits keeps the value under 999,999,999, within int32 and atoi's range, so the two
  // readings can be compared exactly.
  if (!t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string_view::npos) {
    Require(value == std::atoi(text.Str().c_str()), "plain digits read as their number");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Text separator(in.ConsumeRandomLengthString(4));
  const Text sought(in.ConsumeRandomLengthString(4));
  const Text replacement(in.ConsumeRandomLengthString(6));
  // Start is absent or in -2..40 and count absent or in -2..5, so negatives, zero and values past
  // short texts all occur.
  const std::optional<int> start =
      in.ConsumeBool() ? std::optional<int>(in.ConsumeIntegralInRange<int>(-2, 40)) : std::nullopt;
  const std::optional<int> count =
      in.ConsumeBool() ? std::optional<int>(in.ConsumeIntegralInRange<int>(-2, 5)) : std::nullopt;
  const bool caseSensitive = in.ConsumeBool();
  // The text takes every byte left after the operands.
  const Text text(in.ConsumeBytesAsString(in.remaining_bytes()));

  // Every check runs on the same operands, each independent of the others' results.
  CheckSplit(text, separator);
  CheckReplace(text, sought, replacement, start, count, caseSensitive);
  CheckTrim(text);
  CheckToInt(text);

  // Absent operands are empty ones.
  Require(lumivo::TextArraySize(lumivo::SplitText(Text(), separator)) == 0, "absent text: no piece");
  Require(lumivo::TrimBoth(Text()).Length() == 0, "absent text trims to empty");
  // Both an absent Text and a Text built from "" read as 0.
  Require(lumivo::ToInt(Text()) == 0 && lumivo::ToInt("") == 0, "no digits read as 0");
  Require(lumivo::ReplaceSubtext(text, Text(), replacement, start, count, caseSensitive) == text,
          "absent sought changes nothing");
  return 0;
}

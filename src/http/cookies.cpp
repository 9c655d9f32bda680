/*
 * Merges cookie text with 1-based TextArray helpers: server entries come first, then sent entries
 * with names the server did not set, then deleted entries and exact repeats are filtered out.
 * CookieName supplies the key for name matching, while JoinDistinct compares whole entries.
 */
#include "http/cookies.h"

#include <optional>

namespace lumivo {

Text MergeCookies(Text* cookies, Text* returnedCookies) {
  *cookies = RemoveAllSpaces(*cookies);
  *returnedCookies = RemoveAllSpaces(*returnedCookies);
  // Blanks were removed first, so splitting at ";" yields entries with no leading space, and names
  // compare exactly.
  const TextArray sent = SplitText(*cookies, ";");
  TextArray merged = SplitText(*returnedCookies, ";");
  const int sentCount = TextArraySize(sent);
  for (int i = 1; i <= sentCount; ++i) {
    const Text entry = TextArrayAt(sent, i);
    // `merged` grows here, so a name sent twice gets in only with its first entry.
    if (!HasCookieName(merged, CookieName(entry))) TextArrayAppend(&merged, entry);
  }
  Text out = "";
  const int mergedCount = TextArraySize(merged);
  for (int i = 1; i <= mergedCount; ++i) {
    const Text entry = TextArrayAt(merged, i);
    // TextRight takes the last 8 characters, so "a=deleted" is dropped while "a=deleted1" is kept.
    if (TextRight(entry, 8) != "=deleted") out = ConcatText({out, entry, "; "});
  }
  out = TextLeft(out, TextLength(out) - 2);
  *cookies = JoinDistinct(out, "; ");
  return *cookies;
}

Text CookieName(const Text& entry) {
  const int equals = FindText(entry, "=", std::nullopt, false);
  // equals is 1-based, so TextLeft(entry, equals - 1) keeps exactly the characters before "=":
  // "b=3" gives "b".
  return TrimBoth(equals == -1 ? entry : TextLeft(entry, equals - 1));
}

bool HasCookieName(const TextArray& list, const Text& name) {
  const int count = TextArraySize(list);
  for (int i = 1; i <= count; ++i) {
    if (CompareText(CookieName(TextArrayAt(list, i)), name) == 0) return true;
  }
  return false;
}

Text JoinDistinct(const Text& text, const Text& separator) {
  const TextArray pieces = SplitText(text, separator);
  TextArray seen;
  Text out = "";
  const int count = TextArraySize(pieces);
  for (int i = 1; i <= count; ++i) {
    const Text piece = TextArrayAt(pieces, i);
    if (IndexOfText(seen, piece) != -1) continue;
    TextArrayAppend(&seen, piece);
    out = ConcatText({out, piece, separator});
  }
  // Removes the separator appended after the last kept piece.
  return TextLeft(out, TextLength(out) - TextLength(separator));
}

int IndexOfText(const TextArray& list, const Text& text) {
  const int count = TextArraySize(list);
  for (int i = 1; i <= count; ++i) {
    if (CompareText(TextArrayAt(list, i), text) == 0) return i;
  }
  return -1;
}

}  // namespace lumivo

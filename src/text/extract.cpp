#include "text/extract.h"

#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

namespace {

Text UnquoteDelimiter(const Text& delimiter) {
  return ReplaceSubtext(delimiter, "#引号"_gbk, "\"", std::nullopt, std::nullopt, true);
}

}  // namespace

Text ExtractBetween(const Text& source, const Text& left, const Text& right, int start,
                    bool ignoreCase) {
  const Text l = UnquoteDelimiter(left);
  const Text r = UnquoteDelimiter(right);
  int p = FindText(source, l, start, ignoreCase);
  if (p != -1) p += TextLength(l);
  const int q = FindText(source, r, p, ignoreCase);
  if (p == -1 || q == -1) return Text();
  return TextMid(source, p, q - p);
}

Text ReplaceMany(const Text& text, std::optional<int> count, int start, bool caseSensitive,
                 const Text& sought1, const Text& replacement1, const Text& sought2,
                 const Text& replacement2, const Text& sought3, const Text& replacement3,
                 const Text& sought4, const Text& replacement4, const Text& sought5,
                 const Text& replacement5) {
  if (start == 0) start = 1;
  const Text* pairs[5][2] = {{&sought1, &replacement1},
                             {&sought2, &replacement2},
                             {&sought3, &replacement3},
                             {&sought4, &replacement4},
                             {&sought5, &replacement5}};
  Text t = text;
  for (const auto& pair : pairs) {
    t = ReplaceSubtext(t, *pair[0], *pair[1], start, count, caseSensitive);
  }
  return t;
}

}  // namespace lumivo

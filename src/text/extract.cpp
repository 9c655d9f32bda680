#include "text/extract.h"

#include <string>
#include <string_view>

#include "text/gbk_literal.h"
#include "text/search.h"

namespace lumivo {

using namespace literals;

namespace {

constexpr std::string_view kQuoteToken = "#引号"_gbk;

// A delimiter with every "#引号" read as a double quote. Most delimiters hold no token
// and are searched as they are, without a copy.
class Delimiter {
 public:
  explicit Delimiter(const Text& delimiter) : view_(delimiter.View()) {
    if (view_.find(kQuoteToken) == std::string_view::npos) return;
    unquoted_ = ReplaceSubtext(delimiter, Text(kQuoteToken), "\"", std::nullopt, std::nullopt, true);
    view_ = unquoted_.View();
  }
  std::string_view View() const { return view_; }

 private:
  Text unquoted_;
  std::string_view view_;
};

}  // namespace

Text ExtractBetween(const Text& source, const Text& left, const Text& right, int start,
                    bool ignoreCase) {
  const Delimiter l(left);
  const Delimiter r(right);
  const std::string_view s = source.View();
  const std::size_t b = start > 1 ? static_cast<std::size_t>(start) - 1 : 0;
  int p = search::FindFrom(s, l.View(), b, ignoreCase);
  if (p == -1) return Text();
  p += static_cast<int>(l.View().size());
  // The right delimiter is searched from the first byte after the left one.
  const int q = search::FindFrom(s, r.View(), static_cast<std::size_t>(p - 1), ignoreCase);
  if (q == -1) return Text();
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
    // An empty sought text leaves the text as it is; no copy needed.
    if (TextLength(*pair[0]) == 0) continue;
    t = ReplaceSubtext(t, *pair[0], *pair[1], start, count, caseSensitive);
  }
  return TextLength(t) == 0 ? Text() : t;
}

}  // namespace lumivo

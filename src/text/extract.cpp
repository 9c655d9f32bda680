#include "text/extract.h"

#include <string>
#include <string_view>

#include "text/byte_search.h"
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

namespace {

std::string UnquotedUtf8(std::string_view delimiter) {
  static constexpr std::string_view kToken = "#\xE5\xBC\x95\xE5\x8F\xB7";  // "#引号"
  std::string out;
  for (std::size_t at = 0; at < delimiter.size();) {
    if (delimiter.substr(at, kToken.size()) == kToken) {
      out += '"';
      at += kToken.size();
    } else {
      out += delimiter[at++];
    }
  }
  return out;
}

bool SameAsciiIgnoringCase(char a, char b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

}  // namespace

std::string ExtractBetweenUtf8(std::string_view source, std::string_view left,
                               std::string_view right) {
  const std::string l = UnquotedUtf8(left);
  const std::string r = UnquotedUtf8(right);
  // An empty delimiter is found where the search starts, as FindText finds it.
  const std::size_t p = l.empty() ? 0 : FindBytes(source, l, 0);
  if (p == std::string_view::npos || (l.empty() && source.empty())) return std::string();
  const std::size_t from = p + l.size();
  // An empty right delimiter is found before the cut starts, as FindText's rule has it.
  const std::size_t q = r.empty() ? std::string_view::npos : FindBytes(source, r, from);
  if (q == std::string_view::npos) return std::string();
  return std::string(source.substr(from, q - from));
}

std::string ReplaceAsciiIgnoringCaseUtf8(std::string_view text, std::string_view sought,
                                         std::string_view replacement) {
  if (sought.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    bool match = at + sought.size() <= text.size();
    for (std::size_t k = 0; match && k < sought.size(); ++k) {
      match = SameAsciiIgnoringCase(text[at + k], sought[k]);
    }
    if (match) {
      out += replacement;
      at += sought.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace lumivo

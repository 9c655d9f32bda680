#include "analysis/song_address.h"

#include <algorithm>
#include <set>

#include "analysis/recipes.h"
#include "lumivo_config.h"
#include "text/encoding.h"

namespace lumivo {

namespace {

// The characters an address is written with (RFC 3986's, less the quote and the
// brackets, which enclose addresses in posts and markup far more often than they stand
// in them). Anything else, a full-width "，" or "）" included, ends it.
bool IsAddressCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#@!$&*+,;=%").find(c) != std::string_view::npos;
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == prefix;
}

// The song address that `token` (an address without what ends it) names, or "".
std::string SongAddressOf(std::string_view token, std::string_view domain) {
  // The site's pages are read over http; a browser may show them as https.
  if (StartsWithNoCase(token, "http://")) token.remove_prefix(7);
  if (StartsWithNoCase(token, "https://")) token.remove_prefix(8);
  const size_t slash = token.find('/');
  if (slash == std::string_view::npos) return std::string();
  const std::string host = Lower(token.substr(0, slash));
  std::string_view path = token.substr(slash + 1);
  path = path.substr(0, path.find_first_of("?#"));
  const size_t dot = host.find('.');
  if (dot == std::string::npos || std::string_view(host).substr(dot + 1) != domain) return std::string();
  const std::string category = host.substr(0, dot);
  bool known = false;
  for (const RecipeSet set : kAutomaticRecipeSets) known = known || category == RecipeCategoryCode(set);
  if (!known || path.size() <= 5 || Lower(path.substr(path.size() - 5)) != ".html" ||
      !IsDigits(path.substr(0, path.size() - 5))) {
    return std::string();
  }
  return "http://" + host + "/" + std::string(path.substr(0, path.size() - 5)) + ".html";
}

}  // namespace

SongAddresses ExtractSongAddresses(std::string_view text) {
  const std::string domain = Lower(GbkToUtf8(Text(config::kSiteDomain)));
  SongAddresses found;
  std::set<std::string> seen;
  size_t i = 0;
  while (i < text.size()) {
    if (!IsAddressCharacter(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsAddressCharacter(text[end])) ++end;
    std::string_view token = text.substr(i, end - i);
    i = end;
    // "链接:http://…" and "href=http://…" leave words before the scheme in the run.
    const std::string lower = Lower(token);
    size_t scheme = lower.find("http://");
    scheme = std::min(scheme, lower.find("https://"));
    const bool hasScheme = scheme != std::string::npos;
    if (hasScheme) token.remove_prefix(scheme);
    // Sentence punctuation after an address belongs to the sentence.
    while (!token.empty() && std::string_view(".,;:!?*").find(token.back()) != std::string_view::npos) {
      token.remove_suffix(1);
    }
    std::string song = SongAddressOf(token, domain);
    if (song.empty()) {
      // Without a scheme only what names the site's domain counts as an address.
      const bool looksLikeAddress =
          hasScheme ? token.find("://") + 3 < token.size()
                    : Lower(token).find("." + domain) != std::string::npos ||
                          StartsWithNoCase(token, "www.");
      if (looksLikeAddress) ++found.others;
      continue;
    }
    if (!seen.insert(song).second) {
      ++found.duplicates;
      continue;
    }
    found.addresses.push_back(std::move(song));
  }
  return found;
}

}  // namespace lumivo

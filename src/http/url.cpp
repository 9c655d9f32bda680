/*
 * Takes host, port and path out of an address by plain text searches. UrlHost lower-cases the
 * address and picks the scheme-and-slash reader or, given a level count, the dot-counting one,
 * then drops the port unless it is kept. UrlPort and UrlPath both start from UrlHost's result.
 */
#include "http/url.h"

#include "text/extract.h"

namespace lumivo {

namespace {

// The host part, port and user information included, of an address read the plain way.
Text HostBetweenSchemeAndSlash(Text s) {
  if (TextRight(s, 1) != "/") s = ConcatText({s, "/"});
  if (TextLeft(s, 8) == "https://") return ExtractBetween(s, "https://", "/", 1, false);
  if (FindText(s, "http://", std::nullopt, false) == -1) s = ConcatText({"http://", s});
  return ExtractBetween(s, "http://", "/", 1, false);
}

// "a.b.c" splits into three pieces and gives "b.c". A text without a dot comes back unchanged.
Text LastTwoLabels(const Text& s) {
  const TextArray pieces = SplitText(s, ".");
  const int n = TextArraySize(pieces);
  if (n <= 1) return s;
  return ConcatText({TextArrayAt(pieces, n - 1), ".", TextArrayAt(pieces, n)});
}

// Counts dots from the right; a "." in the very last byte is never counted because a
// reverse search from the length only sees the bytes before it.
Text HostByLevels(Text s, int levelCount, bool domainOnly) {
  s = ReplaceSubtext(s, "http://", "", std::nullopt, std::nullopt, true);
  s = ReplaceSubtext(s, "https://", "", std::nullopt, std::nullopt, true);
  const int slash = FindText(s, "/", std::nullopt, false);
  if (slash != -1) s = TextLeft(s, slash - 1);
  const int length = TextLength(s);
  int p = length;
  for (int i = 0; i < levelCount; ++i) p = FindTextReverse(s, ".", p, false);
  const int q = FindTextReverse(s, ".", p, false);
  if (domainOnly) return TextRight(s, length - q);
  if (q != -1) {
    const int r = FindTextReverse(s, ".", q, false);
    if (r != -1) return TextRight(s, length - r);
  }
  return s;
}

}  // namespace

Text UrlHost(const Text& address, bool domainOnly, bool keepPort,
             std::optional<int> levelCount) {
  Text s = ToLower(address);
  if (!levelCount) {
    s = HostBetweenSchemeAndSlash(s);
    if (domainOnly) s = LastTwoLabels(s);
  } else {
    s = HostByLevels(s, *levelCount, domainOnly);
  }
  if (keepPort) return s;
  const int colon = FindText(s, ":", std::nullopt, false);
  // FindText positions start at 1, so colon - 1 is the length before the ":": "w.x:8080" gives
  // "w.x".
  return colon == -1 ? s : TextLeft(s, colon - 1);
}

int UrlPort(const Text& address) {
  const Text host = UrlHost(address, false, true);
  const int colon = FindTextReverse(host, ":", std::nullopt, false);
  if (colon == -1) return ToLower(TextLeft(address, 5)) == "https" ? 443 : 80;
  return ToInt(TextRight(host, TextLength(host) - colon));
}

Text UrlPath(const Text& address) {
  const Text host = UrlHost(address);
  // The host is lower-cased while the address keeps its case, and this is the one search here that
  // passes true.
  const int a = FindText(address, host, 1, true);
  const int b = FindText(address, "/", a, true);
  if (b <= 0) return "/";
  return TextRight(address, TextLength(address) - b + 1);
}

}  // namespace lumivo

/*
 * Turns a caller's request parameters into a TransportRequest and carries the answer back into the
 * caller's in/out parameters. BuildTransportRequest fills every field through the small helpers
 * here: the agent, the header block, the proxy split, the escaping and the routed Host line.
 * HttpRequest sends the request through SendFollowingRedirects. Only when the request was opened
 * does it write back the header block, the body, the raw headers and the cookies. FetchPageText
 * wraps a plain GET in a loop that checks for a stop before each send and asks the caller's again
 * callback whether to repeat.
 */
#include "http/request.h"

#include <optional>
#include <string>

#include "http/cookies.h"
#include "http/headers.h"
#include "http/redirect.h"
#include "http/request_parts.h"
#include "http/transport.h"
#include "http/url.h"
#include "text/extract.h"

namespace lumivo {

namespace {

// Used only when the caller's headers have no "User-Agent:" line in any case.
constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The search is case-sensitive, so an "accept:" line in a caller's block does not count as
// "Accept:".
bool Contains(const Text& text, const Text& sought) {
  return FindText(text, sought, std::nullopt, false) != -1;
}

}  // namespace

void SplitProxy(const Text& proxy, Text* host, int* port) {
  const std::string_view text = proxy.View();
  // The last colon splits, so "proxy.lan:8080" gives host "proxy.lan" and port 8080, and colons
  // earlier in the host stay in it.
  const size_t colon = text.rfind(':');
  const std::string_view digits =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  int value = 0;
  // Five digits at most keeps value within int before the range check; "99999" passes here but
  // fails the 65535 bound.
  bool numeric = !digits.empty() && digits.size() <= 5;
  for (char c : digits) {
    if (c < '0' || c > '9') numeric = false;
    // Once a non-digit is seen, numeric stays false and nothing more is accumulated.
    if (numeric) value = value * 10 + (c - '0');
  }
  // "h:0", "h:70000" and "h:" all fail, leaving host as the whole text and port 0.
  if (numeric && value >= 1 && value <= 65535) {
    *host = Text(text.substr(0, colon));
    *port = value;
  } else {
    *host = Text(text);
    *port = 0;
  }
}

Text RequestAgent(const Text& callerHeaders) {
  // This search ignores case, but the cut below looks for "User-Agent:" exactly. A line spelled
  // "user-agent:" therefore yields an empty cut and falls through to HeaderValue.
  if (FindText(callerHeaders, "User-Agent:", std::nullopt, true) == -1) return kDefaultAgent;
  const Text agent = TrimBoth(ExtractBetween(callerHeaders, "User-Agent:", "\r\n", 1, false));
  // HeaderValue reads after the block's first ':', which may belong to a line before the agent's.
  return TextLength(agent) > 0 ? agent : HeaderValue(callerHeaders);
}

Text RequestHeaderBlock(const Text& callerHeaders, const Text* cookies) {
  Text block = callerHeaders;
  // An empty block starts with Accept itself, so no leading "\r\n" is written.
  if (TextLength(block) == 0) {
    block = "Accept: */*";
  } else if (!Contains(block, "Accept:")) {
    block = ConcatText({block, "\r\nAccept: */*"});
  }
  if (!Contains(block, "Accept-Language:")) {
    block = ConcatText({block, "\r\nAccept-Language: zh-cn"});
  }
  // Added for GET as well.
  if (!Contains(block, "Content-Type:")) {
    block = ConcatText({block, "\r\nContent-Type: application/x-www-form-urlencoded"});
  }
  // An empty cookie text adds no Cookie line, the same as a null one.
  if (cookies != nullptr && TextLength(*cookies) > 0) {
    block = ConcatText({block, "\r\nCookie: ", *cookies});
  }
  return block;
}

Text CollectSetCookies(const Text& rawHeaders) {
  Text collected = "";
  const TextArray lines = SplitText(rawHeaders, "\r\n");
  const int count = TextArraySize(lines);
  // Array positions run from 1 to count.
  for (int i = 1; i <= count; ++i) {
    const Text line = TextArrayAt(lines, i);
    // The match is case-sensitive; HttpRequest rewrites every case of "Set-Cookie" to this
    // spelling beforehand.
    if (!Contains(line, "Set-Cookie")) continue;
    // "Set-Cookie: a=1; Path=/" keeps "a=1", the text up to the first ';'. Without a ';' the whole
    // line minus its name is kept.
    const Text entry =
        Contains(line, ";")
            ? TrimBoth(ExtractBetween(line, "Set-Cookie:", ";", 1, false))
            : TrimBoth(ReplaceSubtext(line, "Set-Cookie:", "", std::nullopt, std::nullopt, false));
    collected = ConcatText({collected, entry, "; "});
  }
  // Cuts the "; " that the loop leaves after the last entry.
  return TextLeft(collected, TextLength(collected) - 2);
}

Text EscapeLineBreaking(const Text& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text.View()) {
    const auto byte = static_cast<unsigned char>(c);
    // '%' is above 0x20 and is copied as it is, so escapes already present stay unchanged.
    if (byte <= 0x20 || byte == 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  // An absent input stays absent instead of becoming empty text.
  return text.IsAbsent() ? Text() : Text(std::string_view(out));
}

std::string OriginOf(const TransportRequest& request) {
  std::string origin = request.secure ? "https://" : "http://";
  origin += request.host.Str();
  // Appended piece by piece: "literal" + std::string draws GCC 12's false -Wrestrict.
  if (request.port != (request.secure ? 443 : 80)) {
    origin += ':';
    origin += std::to_string(request.port);
  }
  return origin;
}

Text RoutedHostHeader(const TransportRequest& request) {
  const bool defaultPort = request.port == (request.secure ? 443 : 80);
  return EscapeLineBreaking(
      defaultPort ? request.host
                  : ConcatText({request.host, ":", Text(std::to_string(request.port))}));
}

TransportRequest BuildTransportRequest(const Text& address, int method, const Text& postText,
                                       const Text* cookies, const Text& callerHeaders,
                                       bool noRedirect, const Bytes& postBytes,
                                       const Text* proxy, const ConnectTo* connectTo) {
  const bool secure = ToLower(TextLeft(address, 5)) == "https";
  TransportRequest request;
  // Only 1 names POST, but any nonzero method sends a body, so 2 gives a GET that carries one.
  request.verb = method == 1 ? "POST" : "GET";
  const Text agent = RequestAgent(callerHeaders);
  if (TextLength(agent) > 0) request.agent = agent;
  // Its mere presence selects proxy access, even when it is empty.
  if (proxy != nullptr) {
    request.viaProxy = true;
    SplitProxy(*proxy, &request.proxyHost, &request.proxyPort);
  }
  request.host = UrlHost(address);
  request.port = UrlPort(address);
  // WinInet would send blanks and line breaks of the address as they are.
  request.objectPath = EscapeLineBreaking(UrlPath(address));
  request.secure = secure;
  request.reload = true;
  request.keepCacheFile = true;
  // A null cookies pointer lets the transport keep cookies itself; a given one, even when empty,
  // leaves them to the caller.
  request.useCookieStore = cookies == nullptr;
  request.followRedirects = !noRedirect;
  // A request that starts over http may be redirected to https.
  request.allowRedirectToHttps = !secure;
  request.headerBlock = RequestHeaderBlock(callerHeaders, cookies);
  request.sendBody = method != 0;
  if (request.sendBody) {
    // Non-empty postBytes win; otherwise postText's bytes are sent.
    request.body = BytesLength(postBytes) == 0 ? TextToBytes(postText) : postBytes;
  }
  // An empty route host means no routing, the same as a null route.
  if (connectTo != nullptr && TextLength(connectTo->host) > 0) {
    request.connectTo = *connectTo;
    request.hostHeader = RoutedHostHeader(request);
  }
  return request;
}

Bytes HttpRequest(const Text& address, int method, const Text& postText, Text* cookies,
                  Text* returnedCookies, Text* extraHeaders, Text* returnedHeaders,
                  bool noRedirect, Bytes* postBytes, const Text* proxy,
                  const ConnectTo* connectTo, RequestReport* report,
                  const RequestSettings* settings) {
  TransportRequest request = BuildTransportRequest(
      address, method, postText, cookies, extraHeaders != nullptr ? *extraHeaders : Text(),
      noRedirect, postBytes != nullptr ? *postBytes : Bytes(), proxy, connectTo);
  if (settings != nullptr) request.settings = *settings;
  TransportResult result = SendFollowingRedirects(request);
  if (report != nullptr) *report = result.report;
  // Nothing was set up: every parameter keeps what the caller passed in.
  if (!result.opened) return Bytes();

  // The written-back block holds the added Accept, Accept-Language, Content-Type and Cookie lines.
  if (extraHeaders != nullptr) *extraHeaders = request.headerBlock;
  if (request.sendBody && postBytes != nullptr) *postBytes = request.body;
  // The header text ends at the first zero byte: 5000 blanks when the query wrote nothing.
  // Replacing "Set-Cookie" by itself regardless of case spells every variant the way the
  // exact-case collection below looks for it.
  const Text raw = ReplaceSubtext(Text(std::string_view(result.headerBuffer)), "Set-Cookie",
                                  "Set-Cookie", std::nullopt, std::nullopt, false);
  if (returnedHeaders != nullptr) *returnedHeaders = raw;
  Text setCookies = CollectSetCookies(raw);
  if (cookies != nullptr) MergeCookies(cookies, &setCookies);
  if (returnedCookies != nullptr) *returnedCookies = setCookies;
  // Handed on, not copied: a page may be tens of megabytes.
  return result.body.Length() == 0 ? Bytes() : std::move(result.body);
}

Text FetchPageText(const Text& address, const ConnectTo* connectTo, RequestReport* report) {
  PageFetchOptions options;
  options.connectTo = connectTo;
  return FetchPageText(address, options, report);
}

Text FetchPageText(const Text& address, const PageFetchOptions& options, RequestReport* report) {
  RequestSettings settings;
  settings.reuseConnection = options.reuseConnection;
  settings.stopRequested = options.stopRequested;
  // This is true only when a stop callback exists and it returns true.
  const auto stopped = [&options] { return options.stopRequested && options.stopRequested(); };
  // Leaves only through the return; retries is 0 for the first ask.
  for (int retries = 0;; ++retries) {
    if (options.beforeRequest) options.beforeRequest(address);
    RequestReport last;
    Bytes body;
    if (stopped()) {
      // The pacing or a wait before a retry may have ended for the stop: nothing is sent.
      last.step = RequestStep::kSetUp;
      last.exitCode = ExitCodeOf(FailureKind::kStopped);
      last.message = "stopped";
    } else {
      // Method 0 with a null cookies pointer: a GET without a body, using the transport's cookie
      // store.
      body = HttpRequest(address, 0, Text(), nullptr, nullptr, nullptr, nullptr, false, nullptr,
                         nullptr, options.connectTo, &last, &settings);
    }
    // A stopped request is never repeated, and without an again callback one request is all.
    if (!options.again || last.Kind() == FailureKind::kStopped || !options.again(last, retries)) {
      if (report != nullptr) *report = last;
      return BytesToText(std::move(body));
    }
  }
}

}  // namespace lumivo

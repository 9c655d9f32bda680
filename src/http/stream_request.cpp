#include "http/stream_request.h"

#include <cctype>
#include <cstdlib>

#include "http/request_parts.h"
#include "http/transport.h"
#include "http/url.h"

namespace lumivo {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string ResponseHeader(std::string_view headers, std::string_view name) {
  while (!headers.empty()) {
    const size_t end = headers.find('\n');
    const std::string_view line = headers.substr(0, end);
    headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (SameIgnoringCase(Trimmed(line.substr(0, colon)), name)) {
      return std::string(Trimmed(line.substr(colon + 1)));
    }
  }
  return std::string();
}

namespace {

// The address a hop asks, as a caller reads it (the path as sent).
std::string AddressOf(const TransportRequest& request) {
  std::string address = request.secure ? "https://" : "http://";
  address += request.host.Str();
  // Appended piece by piece: "literal" + std::string draws GCC 12's false -Wrestrict.
  if (request.port != (request.secure ? 443 : 80)) {
    address += ':';
    address += std::to_string(request.port);
  }
  address += request.objectPath.Str();
  return address;
}

// One hop: the events see its response unless it is a redirect, whose Location is
// then left in `location`.
StreamOutcome SendHop(const TransportRequest& request, const StreamEvents& events,
                      std::string* location) {
  StreamOutcome outcome;
  bool headersGiven = false;
  bool stoppedByCaller = false;
  TransportRequest hop = request;
  RequestSettings& settings = hop.settings;
  settings.headersSink = [&](int status, std::string_view raw) {
    headersGiven = true;
    outcome.status = status;
    outcome.headers = std::string(raw);
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (redirect) *location = ResponseHeader(outcome.headers, "Location");
    if (!location->empty()) return false;
    if (events.onHeaders && !events.onHeaders(status, outcome.headers, AddressOf(request))) {
      stoppedByCaller = true;
      return false;
    }
    return true;
  };
  settings.bodySink = [&](std::string_view piece) {
    if (events.onBody && !events.onBody(piece)) {
      stoppedByCaller = true;
      return false;
    }
    outcome.bodyBytes += static_cast<std::int64_t>(piece.size());
    return true;
  };
  if (events.stopRequested) {
    settings.stopRequested = [&] {
      if (!events.stopRequested()) return false;
      stoppedByCaller = true;
      return true;
    };
  }
  const TransportResult result = SendRequest(hop);
  if (!location->empty()) return outcome;
  if (!headersGiven) {
    outcome.status = result.report.status;
    const size_t end = result.headerBuffer.find('\0');
    if (end != std::string::npos) outcome.headers = result.headerBuffer.substr(0, end);
  }
  if (stoppedByCaller) {
    outcome.failure = FailureKind::kStopped;
    outcome.message = "stopped";
  } else if (result.report.Failed()) {
    outcome.failure = FailureKindOfExitCode(result.report.exitCode);
    outcome.message = result.report.message;
  }
  return outcome;
}

void SetHostHeader(TransportRequest* request) {
  if (TextLength(request->connectTo.host) == 0) return;
  const bool defaultPort = request->port == (request->secure ? 443 : 80);
  request->hostHeader =
      defaultPort ? request->host
                  : ConcatText({request->host, ":", Text(std::to_string(request->port))});
}

}  // namespace

StreamOutcome HttpStreamGet(const Text& address, const Text& extraHeaders,
                            const ConnectTo* connectTo, const StreamEvents& events,
                            const StreamSpeedFloor& floor) {
  TransportRequest request;
  request.verb = "GET";
  request.secure = ToLower(TextLeft(address, 5)) == "https";
  request.agent = RequestAgent(extraHeaders);
  request.host = UrlHost(address);
  request.port = UrlPort(address);
  request.objectPath = EscapeLineBreaking(UrlPath(address));
  request.headerBlock = RequestHeaderBlock(extraHeaders, nullptr);
  // Nothing cached (a large file must not be copied into the cache as well), no cookies
  // kept, and the thread's connection kept for its next file.
  request.reload = true;
  request.keepCacheFile = false;
  request.useCookieStore = false;
  request.followRedirects = false;
  if (connectTo != nullptr && TextLength(connectTo->host) > 0) request.connectTo = *connectTo;
  SetHostHeader(&request);
  RequestSettings& settings = request.settings;
  // A long download of a live server runs to its end; a stalled one ends.
  settings.timeLimitMillis = 0;
  settings.connectTimeLimitMillis = 30000;
  settings.lowSpeedBytes = floor.bytesPerSecond;
  settings.lowSpeedSeconds = floor.seconds;
  settings.reuseConnection = true;
  if (TextLength(request.host) == 0) {
    StreamOutcome outcome;
    outcome.failure = FailureKind::kMalformedAddress;
    outcome.message = "the address has no host";
    return outcome;
  }
  // Redirects are followed here, one by one, so that both systems stop after the same
  // number (WinInet under Wine follows a loop without end).
  StreamOutcome outcome;
  for (int redirects = 0;; ++redirects) {
    std::string location;
    outcome = SendHop(request, events, &location);
    if (location.empty()) break;
    if (redirects >= kMaxRedirects) {
      outcome.failure = FailureKind::kTooManyRedirects;
      // Appended, not "literal" + std::string, which GCC 12 warns about falsely.
      outcome.message = "more than ";
      outcome.message += std::to_string(kMaxRedirects);
      outcome.message += " redirects";
      return outcome;
    }
    const RedirectTarget target = ResolveRedirect(request.secure, request.host.View(), request.port,
                                                  request.objectPath.View(), location);
    if (!target.supported) {
      outcome.failure = FailureKind::kOther;
      outcome.message = "a redirect to an address that is not http or https: " + location;
      return outcome;
    }
    request.secure = target.secure;
    request.host = Text(target.host);
    request.port = target.port;
    request.objectPath = EscapeLineBreaking(Text(target.path));
    SetHostHeader(&request);
  }
  if (outcome.failure != FailureKind::kNone || outcome.status == 0) {
    if (outcome.failure == FailureKind::kNone) {
      outcome.failure = FailureKind::kNoAnswer;
      if (outcome.message.empty()) outcome.message = "no response";
    }
    return outcome;
  }
  // WinInet ends a body cut short as if it were whole; both transports are checked here.
  const std::string length = ResponseHeader(outcome.headers, "Content-Length");
  if (!length.empty() && outcome.status != 304 && outcome.status != 204) {
    char* end = nullptr;
    const long long expected = std::strtoll(length.c_str(), &end, 10);
    if (end != length.c_str() && *end == '\0' && expected >= 0 && outcome.bodyBytes < expected) {
      outcome.failure = FailureKind::kCutShort;
      outcome.message = "the body ended after " + std::to_string(outcome.bodyBytes) + " of " +
                        std::to_string(expected) + " bytes";
    }
  }
  return outcome;
}

}  // namespace lumivo

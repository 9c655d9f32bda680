#include "http/stream_request.h"

#include <cctype>
#include <cstdlib>

#include "http/request_parts.h"
#include "http/stream_transport.h"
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

StreamOutcome HttpStreamGet(const Text& address, const Text& extraHeaders,
                            const ConnectTo* connectTo, const StreamEvents& events) {
  StreamTransportRequest request;
  request.secure = ToLower(TextLeft(address, 5)) == "https";
  request.agent = RequestAgent(extraHeaders);
  request.host = UrlHost(address);
  request.port = UrlPort(address);
  request.objectPath = UrlPath(address);
  request.headerBlock = RequestHeaderBlock(extraHeaders, nullptr);
  if (connectTo != nullptr && TextLength(connectTo->host) > 0) {
    request.connectTo = *connectTo;
    const bool defaultPort = request.port == (request.secure ? 443 : 80);
    request.hostHeader =
        defaultPort ? request.host
                    : ConcatText({request.host, ":", Text(std::to_string(request.port))});
  }
  // Redirects are followed here, one by one, so that both systems stop after the same
  // number (WinInet under Wine follows a loop without end).
  StreamOutcome outcome;
  for (int redirects = 0;; ++redirects) {
    std::string location;
    StreamEvents step = events;
    step.onHeaders = [&](int status, const std::string& headers) {
      const bool redirect =
          status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
      if (redirect) location = ResponseHeader(headers, "Location");
      if (!location.empty()) return false;
      return events.onHeaders ? events.onHeaders(status, headers) : true;
    };
    outcome = SendStreamingRequest(request, step);
    if (location.empty()) break;
    if (redirects >= kMaxRedirects) {
      outcome.failure = StreamFailure::kOther;
      outcome.message = "more than " + std::to_string(kMaxRedirects) + " redirects";
      return outcome;
    }
    const RedirectTarget target = ResolveRedirect(request.secure, request.host.View(), request.port,
                                                  request.objectPath.View(), location);
    if (!target.supported) {
      outcome.failure = StreamFailure::kOther;
      outcome.message = "a redirect to an address that is not http or https: " + location;
      return outcome;
    }
    request.secure = target.secure;
    request.host = Text(target.host);
    request.port = target.port;
    request.objectPath = Text(target.path);
    if (TextLength(request.connectTo.host) > 0) {
      const bool defaultPort = request.port == (request.secure ? 443 : 80);
      request.hostHeader =
          defaultPort ? request.host
                      : ConcatText({request.host, ":", Text(std::to_string(request.port))});
    }
  }
  if (outcome.failure != StreamFailure::kNone || outcome.status == 0) {
    if (outcome.failure == StreamFailure::kNone) {
      outcome.failure = StreamFailure::kReceive;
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
      outcome.failure = StreamFailure::kCutShort;
      outcome.message = "the body ended after " + std::to_string(outcome.bodyBytes) + " of " +
                        std::to_string(expected) + " bytes";
    }
  }
  return outcome;
}

}  // namespace lumivo

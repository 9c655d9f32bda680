#include "http/redirect.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "http/headers.h"
#include "http/request_parts.h"
#include "http/url.h"

namespace lumivo {

namespace {

using Clock = std::chrono::steady_clock;

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A redirect that is not followed: its headers stay, its body (never read) does not.
TransportResult NotFollowed(TransportResult answer, FailureKind failure, std::string message) {
  answer.body = Bytes();
  answer.report.step = RequestStep::kRedirect;
  answer.report.exitCode = ExitCodeOf(failure);
  answer.report.systemCode = 0;
  answer.report.message = std::move(message);
  return answer;
}

// The route holds for every hop, whatever host and port it asks (curl's --connect-to
// ::HOST:PORT): the site's song addresses redirect to a file server on another host,
// which must not go out to the public name when the whole run is routed. The Host line
// names the hop's own host, not the one connected to.
void Route(const TransportRequest& first, TransportRequest* hop) {
  const bool routed = TextLength(first.connectTo.host) > 0;
  hop->connectTo = routed ? first.connectTo : ConnectTo{};
  hop->hostHeader = routed ? RoutedHostHeader(*hop) : Text();
}

// Leads `hop` to where `location` points, after an answer of `status`.
void FollowTo(const RedirectTarget& target, int status, const TransportRequest& first,
              TransportRequest* hop) {
  // As browsers do: a POST redirected by 301, 302 or 303 becomes a GET without body.
  if (status == 303 || ((status == 301 || status == 302) && hop->verb == "POST")) {
    hop->verb = "GET";
    hop->sendBody = false;
    hop->body = Bytes();
  }
  hop->secure = target.secure;
  hop->host = Text(target.host);
  hop->port = target.port;
  // Blanks and control bytes of a Location would break the request line.
  hop->objectPath = EscapeLineBreaking(Text(target.path));
  Route(first, hop);
}

}  // namespace

std::string AddressOf(const TransportRequest& request) {
  return OriginOf(request) + request.objectPath.Str();
}

TransportResult SendFollowingRedirects(const TransportRequest& request, std::string* hopAddress) {
  if (hopAddress != nullptr) *hopAddress = AddressOf(request);
  if (!request.followRedirects) return SendRequest(request);
  const RequestSettings& settings = request.settings;
  const Clock::time_point start = Clock::now();
  TransportRequest hop = request;
  for (int redirects = 0;; ++redirects) {
    if (settings.timeLimitMillis > 0) {
      const auto spent =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      // At least a millisecond: 0 would mean no limit at all.
      hop.settings.timeLimitMillis =
          static_cast<int>(std::max<long long>(1, settings.timeLimitMillis - spent));
    }
    std::string location;
    hop.settings.headersSink = [&](int status, std::string_view raw) {
      if (IsRedirect(status)) location = ResponseHeader(raw, "Location");
      if (!location.empty()) return false;  // its body is never read
      return !settings.headersSink || settings.headersSink(status, raw);
    };
    TransportResult answer = SendRequest(hop);
    if (location.empty()) {
      // A later hop that could not be set up still follows requests that went out.
      answer.opened = answer.opened || redirects > 0;
      return answer;
    }
    answer.opened = true;
    if (redirects >= kMaxRedirects) {
      // Appended, not "literal" + std::string, which GCC 12 warns about falsely.
      std::string message = "more than ";
      message += std::to_string(kMaxRedirects);
      message += " redirects";
      return NotFollowed(std::move(answer), FailureKind::kTooManyRedirects, std::move(message));
    }
    const RedirectTarget target =
        ResolveRedirect(hop.secure, hop.host.View(), hop.port, hop.objectPath.View(), location);
    if (!target.supported) {
      return NotFollowed(std::move(answer), FailureKind::kOther,
                         "redirect to an address that is not HTTP: " + location);
    }
    if (!PortInRange(target.port)) {
      return NotFollowed(std::move(answer), FailureKind::kMalformedAddress,
                         "redirect to " + PortOutOfRangeMessage(target.port));
    }
    FollowTo(target, answer.report.status, request, &hop);
    if (hopAddress != nullptr) *hopAddress = AddressOf(hop);
  }
}

RedirectTarget ResolveRedirect(bool secure, std::string_view host, int port, std::string_view path,
                               std::string_view location) {
  std::string_view trimmed = location;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  std::string target(trimmed.substr(0, trimmed.find('#')));
  const std::string lower = ToLower(Text(std::string_view(target))).Str();
  RedirectTarget result;
  result.secure = secure;
  result.host = std::string(host);
  result.port = port;
  const size_t colon = lower.find(':');
  const size_t firstSlash = lower.find('/');
  const bool hasScheme = colon != std::string::npos && colon > 0 &&
                         (firstSlash == std::string::npos || colon < firstSlash) &&
                         lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-") == colon;
  if (hasScheme) {
    if (lower.compare(0, 7, "http://") != 0 && lower.compare(0, 8, "https://") != 0) return result;
  } else if (target.compare(0, 2, "//") == 0) {
    target = (secure ? "https:" : "http:") + target;
  } else if (!target.empty() && target[0] == '/') {
    result.supported = true;
    result.path = target;
    return result;
  } else if (!target.empty() && target[0] == '?') {
    result.supported = true;
    result.path = std::string(path.substr(0, path.find('?'))) + target;
    return result;
  } else {
    // Relative to the directory of the path, its query left out.
    std::string_view base = path.substr(0, path.find('?'));
    base = base.substr(0, base.rfind('/') + 1);
    result.supported = true;
    result.path = std::string(base.empty() ? "/" : base) + target;
    return result;
  }
  const Text address(std::string_view{target});
  result.supported = true;
  result.secure = ToLower(TextLeft(address, 5)) == "https";
  result.host = UrlHost(address).Str();
  result.port = UrlPort(address);
  result.path = UrlPath(address).Str();
  return result;
}

}  // namespace lumivo

/*
 * Runs a streaming GET. HttpStreamGet builds the request with download settings, and Send wraps
 * the caller's header, body and stop callbacks in the transport's sinks and follows redirects.
 * Send records whether the headers reached the caller and whether the caller stopped, and these
 * flags choose where the status and headers come from and which failure is reported. HttpStreamGet
 * then treats a zero status as no answer and compares the counted body bytes against
 * Content-Length.
 */
#include "http/stream_request.h"

#include "http/redirect.h"
#include "http/request_parts.h"
#include "http/transport.h"
#include "http/url.h"
#include "text/ascii.h"

namespace lumivo {

namespace {

// The request, its redirects followed: the events see the final answer only.
StreamOutcome Send(const TransportRequest& request, const StreamEvents& events) {
  StreamOutcome outcome;
  bool headersGiven = false;
  bool stoppedByCaller = false;
  // SendFollowingRedirects updates this as each hop runs, so onHeaders sees the address of the hop
  // that answered.
  std::string hopAddress;
  TransportRequest sent = request;
  RequestSettings& settings = sent.settings;
  settings.headersSink = [&](int status, std::string_view raw) {
    headersGiven = true;
    outcome.status = status;
    outcome.headers = std::string(raw);
    // A false from onHeaders ends the transfer, and it is reported as stopped rather than as a
    // transport failure.
    if (events.onHeaders && !events.onHeaders(status, outcome.headers, hopAddress)) {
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
    // Only accepted pieces are counted; a refused piece is not added.
    outcome.bodyBytes += static_cast<std::int64_t>(piece.size());
    return true;
  };
  if (events.stopRequested) {
    settings.stopRequested = [&] {
      // The flag makes the outcome kStopped whatever failure the transport reports for the
      // abandoned request.
      if (!events.stopRequested()) return false;
      stoppedByCaller = true;
      return true;
    };
  }
  const TransportResult result = SendFollowingRedirects(sent, &hopAddress);
  // The sink never ran, as when a redirect is not followed or nothing answered. The status then
  // comes from the report and the headers from the buffer up to its first zero byte.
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
  request.followRedirects = true;
  if (connectTo != nullptr && TextLength(connectTo->host) > 0) {
    request.connectTo = *connectTo;
    request.hostHeader = RoutedHostHeader(request);
  }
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
  StreamOutcome outcome = Send(request, events);
  // A transport success with status 0 becomes kNoAnswer.
  if (outcome.failure != FailureKind::kNone || outcome.status == 0) {
    if (outcome.failure == FailureKind::kNone) {
      outcome.failure = FailureKind::kNoAnswer;
      if (outcome.message.empty()) outcome.message = "no response";
    }
    return outcome;
  }
  // WinInet ends a body cut short as if it were whole; both transports are checked here.
  const std::string length = ResponseHeader(outcome.headers, "Content-Length");
  // 304 and 204 answers carry no body, so their Content-Length is not checked.
  if (!length.empty() && outcome.status != 304 && outcome.status != 204) {
    const std::int64_t expected = ParseCount(length);
    // A negative parse skips the check. With Content-Length 1000 and 600 bytes received, the
    // message reads "the body ended after 600 of 1000 bytes".
    if (expected >= 0 && outcome.bodyBytes < expected) {
      outcome.failure = FailureKind::kCutShort;
      outcome.message = "the body ended after " + std::to_string(outcome.bodyBytes) + " of " +
                        std::to_string(expected) + " bytes";
    }
  }
  return outcome;
}

}  // namespace lumivo

// The one seam between the request's decisions and the system's HTTP client. The
// request decides every byte (request.cpp); a transport only moves them: WinInet on
// Windows (transport_win.cpp), libcurl elsewhere (transport_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "http/failure.h"
#include "text/text.h"

namespace lumivo {

// The raw response headers are read into a buffer of this many bytes, pre-filled with
// blanks; headers that do not fit leave it untouched.
inline constexpr int kHeaderBufferSize = 5000;
inline constexpr int kReadPieceSize = 1024;
// A page is tens of kilobytes; a body kept in memory is cut here so that a broken or
// hostile server cannot exhaust memory. A body sink has no such limit.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;

// Where the connection goes instead of the address's own host and port; the request
// line, Host header, cookies and TLS name stay those of the address (as curl's
// --connect-to). Empty host: no rerouting.
struct ConnectTo {
  Text host;
  int port = 0;
};

// Receives the final response's body piece by piece, in order. Returning false ends
// the request at once; it is then reported as failed.
using BodySink = std::function<bool(std::string_view piece)>;
// Called after each piece of the final response's body: the bytes received so far and
// the total the server announced, -1 when it announced none.
using ProgressSink = std::function<void(std::int64_t received, std::int64_t total)>;
// Called once with the final response's status and raw header lines ("\r\n" after each,
// the empty line last) before its first body byte, or at its end when it has no body.
// Returning false ends the request without reading the body; it is then reported as
// failed (exit code 23).
using HeadersSink = std::function<bool(int status, std::string_view rawHeaders)>;
// Asked now and then while the request runs; true abandons it (exit code 42). WinInet
// asks before each wait and after each piece, libcurl about once a second while waiting.
using StopCheck = std::function<bool()>;

// How long a request may take, how its connection is kept, and where its body goes.
// The defaults suit a page of the site.
struct RequestSettings {
  // The whole request, redirects included (SendFollowingRedirects gives each hop what
  // is left); 0: no limit.
  int timeLimitMillis = 120000;
  // Making the connection (name look-up included); 0: the system's default.
  int connectTimeLimitMillis = 30000;
  // The request is abandoned when fewer than `lowSpeedBytes` a second arrive for
  // `lowSpeedSeconds` (WinInet: when nothing arrives for that long); 0 seconds: off.
  int lowSpeedBytes = 1;
  int lowSpeedSeconds = 30;
  // Keep the connection for the next request of the same thread to the same host and
  // port. Off, every request has a connection of its own, as the window's requests do.
  bool reuseConnection = false;
  // Set: the body goes here instead of into the result, without the memory limit.
  BodySink bodySink;
  ProgressSink progress;
  HeadersSink headersSink;
  StopCheck stopRequested;
};

// The step at which a request failed.
enum class RequestStep {
  kNone,      // it went through (whatever the HTTP status)
  kSetUp,     // nothing was sent: no handle, no host, out of memory
  kResolve,   // the host name (or the proxy's) could not be resolved
  kConnect,   // no connection was made
  kTls,       // the TLS handshake or the certificate check failed
  kSend,      // the request could not be sent
  kReceive,   // the response broke off, was malformed, too large or refused by the sink
  kRedirect,  // too many redirects, or one to a scheme other than HTTP(S) or a bad port
};

// "set-up", "resolve", "connect", "tls", "send", "receive", "redirect"; "" for kNone.
const char* RequestStepName(RequestStep step);

// What went wrong with a request, in the system's own words, beside the request's
// results (which stay as they are on failure).
struct RequestReport {
  RequestStep step = RequestStep::kNone;
  // curl's exit-code number: 0 went through; the others as kFailureTable names them.
  int exitCode = 0;
  // libcurl's error text, or WinInet's error code and its message text.
  std::string message;
  // The CURLcode or the Windows error code; 0 when the request went through.
  long systemCode = 0;
  // The final response's HTTP status; 0 when no response arrived.
  int status = 0;

  bool Failed() const { return exitCode != 0; }
  // Failed, or the server answered 400 or above: a page that holds no song. Only
  // `fetch` without --fail counts such an answer as delivered, as curl does.
  bool FailedOrErrorStatus() const { return Failed() || status >= 400; }
  // What went wrong: the failure's kind, else the answer's (an HTTP error), else kNone.
  FailureKind Kind() const {
    return Failed() ? FailureKindOfExitCode(exitCode) : FailureKindOfStatus(status);
  }
};

struct TransportRequest {
  Text agent;  // absent: no agent at all
  // A proxy: `proxyPort` 0 when the caller named none; an empty host names no server.
  bool viaProxy = false;
  Text proxyHost;
  int proxyPort = 0;
  Text host;  // lower-cased, without port
  int port = 80;
  Text objectPath;
  Text verb;
  bool secure = false;           // TLS
  // Read by SendFollowingRedirects; a transport itself never follows one.
  bool followRedirects = true;
  bool reload = true;            // never answer from a local cache
  bool keepCacheFile = true;     // WinInet keeps a cache file even of uncachable answers
                                 // (off: nothing goes into the cache)
  bool useCookieStore = true;    // the client's own cookie store (off: the caller's)
  bool allowRedirectToHttps = false;  // WinInet's flag, kept as the request decides it
  Text headerBlock;  // lines joined by "\r\n", no trailing "\r\n"
  bool sendBody = false;
  Bytes body;
  // Routing: connect here instead of host:port and send `hostHeader` as the Host line.
  ConnectTo connectTo;
  Text hostHeader;
  RequestSettings settings;
};

struct TransportResult {
  // False when no connection or request could even be set up (WinInet gave no handle);
  // the request then changes none of its parameters.
  bool opened = false;
  Bytes body;  // empty when a body sink took it
  // kHeaderBufferSize bytes: blanks, or the raw headers of the final response ended by a
  // zero byte when they fitted.
  std::string headerBuffer;
  RequestReport report;
};

// One hop: sends the request and reads its answer, a redirect included, without
// following it (redirect.h follows redirects for both transports).
TransportResult SendRequest(const TransportRequest& request);

// Ports run from 0 (the scheme's own) to 65535. Neither transport may be given another:
// WinInet would cut it to 16 bits and libcurl would drop it for the scheme's port, and
// either would reach a server the address does not name.
inline bool PortInRange(int port) { return port >= 0 && port <= 65535; }
// The report of a port out of range, found before anything is set up.
std::string PortOutOfRangeMessage(int port);

// "WinInet" or "libcurl": tests name the few behaviours in which the two differ.
const char* TransportName();

// What a successful raw-header query leaves in `buffer` (kHeaderBufferSize bytes of
// blanks): `raw` and a zero byte when both fit; otherwise the buffer stays as it was,
// as WinInet's query fails with ERROR_INSUFFICIENT_BUFFER. Returns whether it wrote.
bool QueryRawHeadersInto(std::string_view raw, std::string* buffer);

// Tests only: the libcurl transport also trusts this certificate file ("" for none).
// WinInet trusts the system's store only.
void TrustCertificateForTesting(const std::string& caFile);

}  // namespace lumivo

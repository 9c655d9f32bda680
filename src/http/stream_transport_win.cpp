// WinInet streams the body through InternetReadFile into the caller's events. WinInet
// keeps its own pool of connections per process, which later requests reuse.
#include <windows.h>
#include <wininet.h>

#include <string>

#include "http/stream_transport.h"
#include "text/system_binding_win.h"

namespace lumivo {

namespace {

// Every WinInet call in this file goes through one of these bindings to a named export of
// wininet.dll.
SystemFunction<decltype(::InternetOpenA)> BoundInternetOpenA("wininet.dll", "InternetOpenA");
SystemFunction<decltype(::InternetCloseHandle)> BoundInternetCloseHandle("wininet.dll",
                                                                          "InternetCloseHandle");
SystemFunction<decltype(::InternetConnectA)> BoundInternetConnectA("wininet.dll",
                                                                   "InternetConnectA");
SystemFunction<decltype(::InternetSetOptionA)> BoundInternetSetOptionA("wininet.dll",
                                                                       "InternetSetOptionA");
SystemFunction<decltype(::HttpOpenRequestA)> BoundHttpOpenRequestA("wininet.dll",
                                                                   "HttpOpenRequestA");
SystemFunction<decltype(::HttpAddRequestHeadersA)> BoundHttpAddRequestHeadersA(
    "wininet.dll", "HttpAddRequestHeadersA");
SystemFunction<decltype(::HttpSendRequestA)> BoundHttpSendRequestA("wininet.dll",
                                                                   "HttpSendRequestA");
SystemFunction<decltype(::InternetReadFile)> BoundInternetReadFile("wininet.dll",
                                                                   "InternetReadFile");
SystemFunction<decltype(::HttpQueryInfoA)> BoundHttpQueryInfoA("wininet.dll", "HttpQueryInfoA");

// Closes its handle when it leaves scope. Handles are declared session, connection, request, so
// they close in reverse order; copying is deleted so each handle closes once.
class ScopedInternet {
 public:
  explicit ScopedInternet(HINTERNET handle) : handle_(handle) {}
  ScopedInternet(const ScopedInternet&) = delete;
  ScopedInternet& operator=(const ScopedInternet&) = delete;
  ~ScopedInternet() {
    if (handle_ != nullptr) BoundInternetCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// Connect, send and each read wait at most this long: a stalled server ends the
// download instead of holding it.
constexpr DWORD kStallMillis = 30000;
// The largest piece one InternetReadFile fills, and so the largest piece onBody receives.
constexpr DWORD kReadSize = 64 * 1024;
// Fresh from the server, never into the cache, no cookie store, connection kept; the
// redirects are followed by HttpStreamGet.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_KEEP_CONNECTION |
                                INTERNET_FLAG_NO_AUTO_REDIRECT;

// Unlisted codes, certificate and TLS errors among them, give kOther.
StreamFailure FailureOf(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return StreamFailure::kNoHost;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return StreamFailure::kRefused;
    case ERROR_INTERNET_TIMEOUT:
      return StreamFailure::kTimedOut;
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return StreamFailure::kReceive;
    default:
      return StreamFailure::kOther;
  }
}

// WinInet's own words for its error codes live in wininet.dll's message table.
std::string MessageOf(DWORD error) {
  char buffer[512] = {};
  HMODULE wininet = GetModuleHandleA("wininet.dll");
  // With wininet.dll loaded, its message table is searched as well as the system's; a failed
  // lookup returns length 0, which leads to the fallback text.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_IGNORE_INSERTS | (wininet != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0) |
          FORMAT_MESSAGE_FROM_SYSTEM,
      wininet, error, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  // Trailing breaks, blanks and full stops go, then the code is added: "Some text.\r\n" for 12345
  // becomes "Some text (12345)".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "WinInet error";
  return text + " (" + std::to_string(error) + ")";
}

// Callers pass GetLastError() straight from the failing call, before anything else can overwrite
// it.
void Fail(StreamOutcome* outcome, DWORD error) {
  outcome->failure = FailureOf(error);
  outcome->message = MessageOf(error);
}

}  // namespace

StreamOutcome SendStreamingRequest(const StreamTransportRequest& request,
                                   const StreamEvents& events) {
  StreamOutcome outcome;
  if (request.host.Length() == 0) {
    outcome.failure = StreamFailure::kOther;
    outcome.message = "the address has no host";
    return outcome;
  }
  // When routed, the connection goes to connectTo's host and port, and hostHeader is sent as the
  // Host line.
  const bool routed = request.connectTo.host.Length() > 0;
  // INTERNET_OPEN_TYPE_DIRECT: no proxy is used.
  ScopedInternet internet(BoundInternetOpenA(request.agent.Pointer(), INTERNET_OPEN_TYPE_DIRECT,
                                             nullptr, nullptr, 0));
  if (internet.get() == nullptr) {
    Fail(&outcome, GetLastError());
    return outcome;
  }
  DWORD stall = kStallMillis;
  // The same 30 s limit is set for connecting, sending and each receive.
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                       INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    BoundInternetSetOptionA(internet.get(), option, &stall, sizeof stall);
  }
  ScopedInternet connection(BoundInternetConnectA(
      internet.get(), routed ? request.connectTo.host.Pointer() : request.host.Pointer(),
      static_cast<INTERNET_PORT>(routed ? request.connectTo.port : request.port), nullptr,
      nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (connection.get() == nullptr) {
    Fail(&outcome, GetLastError());
    return outcome;
  }
  ScopedInternet handle(BoundHttpOpenRequestA(
      connection.get(), "GET", request.objectPath.Pointer(), "HTTP/1.1", nullptr, nullptr,
      kRequestFlags | (request.secure ? INTERNET_FLAG_SECURE : 0), 0));
  if (handle.get() == nullptr) {
    Fail(&outcome, GetLastError());
    return outcome;
  }
  if (routed) {
    const std::string host = "Host: " + request.hostHeader.Str();
    // REPLACE together with ADD replaces an existing Host line, or adds one when there is none.
    BoundHttpAddRequestHeadersA(handle.get(), host.c_str(), static_cast<DWORD>(host.size()),
                                HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD);
  }
  if (!BoundHttpSendRequestA(handle.get(), request.headerBlock.Pointer(),
                             static_cast<DWORD>(request.headerBlock.Length()), nullptr, 0)) {
    Fail(&outcome, GetLastError());
    return outcome;
  }

  DWORD status = 0;
  DWORD size = sizeof status;
  // HTTP_QUERY_FLAG_NUMBER makes the status come back as a DWORD; a failure here fails the whole
  // request.
  if (!BoundHttpQueryInfoA(handle.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                           &size, nullptr)) {
    Fail(&outcome, GetLastError());
    return outcome;
  }
  outcome.status = static_cast<int>(status);
  // First tries 8192 bytes. When that is too small, WinInet sets headerLength to the size needed
  // and the query is retried one byte larger. Any other failure leaves the headers empty instead
  // of failing the request.
  std::string headers(8192, '\0');
  DWORD headerLength = static_cast<DWORD>(headers.size());
  if (!BoundHttpQueryInfoA(handle.get(), HTTP_QUERY_RAW_HEADERS_CRLF, headers.data(),
                           &headerLength, nullptr)) {
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      headers.assign(headerLength + 1, '\0');
      if (!BoundHttpQueryInfoA(handle.get(), HTTP_QUERY_RAW_HEADERS_CRLF, headers.data(),
                               &headerLength, nullptr)) {
        headerLength = 0;
      }
    } else {
      headerLength = 0;
    }
  }
  // After a successful query headerLength excludes the terminating zero, so the resize drops the
  // unused tail.
  headers.resize(headerLength);
  outcome.headers = headers;
  // Headers are handed over right after the send, before any body is read; refusing them ends the
  // call with status and headers already filled.
  if (events.onHeaders && !events.onHeaders(outcome.status, outcome.headers)) {
    outcome.failure = StreamFailure::kStopped;
    outcome.message = "stopped";
    return outcome;
  }

  std::string piece(kReadSize, '\0');
  for (;;) {
    // A stop is seen only between reads.
    if (events.stopRequested && events.stopRequested()) {
      outcome.failure = StreamFailure::kStopped;
      outcome.message = "stopped";
      return outcome;
    }
    DWORD count = 0;
    if (!BoundInternetReadFile(handle.get(), piece.data(), kReadSize, &count)) {
      Fail(&outcome, GetLastError());
      // A read failure that maps to no kind is reported as kReceive, since the response had
      // already begun.
      if (outcome.failure == StreamFailure::kOther) outcome.failure = StreamFailure::kReceive;
      return outcome;
    }
    // A successful read of 0 bytes marks the end of the body.
    if (count == 0) break;
    if (events.onBody && !events.onBody(std::string_view(piece.data(), count))) {
      outcome.failure = StreamFailure::kStopped;
      outcome.message = "stopped";
      return outcome;
    }
    outcome.bodyBytes += count;
  }
  // Reaching here leaves failure at kNone with the status set, so complete() holds.
  return outcome;
}

}  // namespace lumivo

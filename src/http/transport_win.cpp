// WinInet carries the request, bound by name from "wininet.dll" at the first call. The
// handles live in owners declared in opening order, so they close in reverse order on
// every path.
//
// Time is bounded here, as WinInet's defaults let a trickling or silent server hold the
// caller without end: time-outs through InternetSetOption, a watchdog that closes the
// request handle at the deadline (which makes the blocking call return). It sends one
// request and never follows a redirect itself.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "http/transport.h"
#include "text/system_binding_win.h"

namespace lumivo {

namespace {

SystemFunction<decltype(::InternetOpenA)> BoundInternetOpenA("wininet.dll", "InternetOpenA");
SystemFunction<decltype(::InternetCloseHandle)> BoundInternetCloseHandle("wininet.dll",
                                                                         "InternetCloseHandle");
SystemFunction<decltype(::InternetConnectA)> BoundInternetConnectA("wininet.dll",
                                                                   "InternetConnectA");
SystemFunction<decltype(::HttpOpenRequestA)> BoundHttpOpenRequestA("wininet.dll",
                                                                   "HttpOpenRequestA");
SystemFunction<decltype(::HttpAddRequestHeadersA)> BoundHttpAddRequestHeadersA(
    "wininet.dll", "HttpAddRequestHeadersA");
SystemFunction<decltype(::HttpSendRequestA)> BoundHttpSendRequestA("wininet.dll",
                                                                   "HttpSendRequestA");
SystemFunction<decltype(::InternetReadFile)> BoundInternetReadFile("wininet.dll",
                                                                   "InternetReadFile");
SystemFunction<decltype(::HttpQueryInfoA)> BoundHttpQueryInfoA("wininet.dll", "HttpQueryInfoA");
SystemFunction<decltype(::InternetSetOptionA)> BoundInternetSetOptionA("wininet.dll",
                                                                       "InternetSetOptionA");
SystemFunction<decltype(::InternetQueryDataAvailable)> BoundInternetQueryDataAvailable(
    "wininet.dll", "InternetQueryDataAvailable");

class ScopedInternet {
 public:
  explicit ScopedInternet(HINTERNET handle) : handle_(handle) {}
  ScopedInternet(const ScopedInternet&) = delete;
  ScopedInternet& operator=(const ScopedInternet&) = delete;
  ~ScopedInternet() { Close(); }
  HINTERNET get() const { return handle_; }
  void Close() {
    if (handle_ != nullptr) BoundInternetCloseHandle(handle_);
    handle_ = nullptr;
  }
  // Forgets a handle that was closed elsewhere (by the watchdog).
  void Forget() { handle_ = nullptr; }

 private:
  HINTERNET handle_;
};

using Clock = std::chrono::steady_clock;

// At the deadline, closes the handle it watches, which ends a blocking WinInet call on
// another thread. The owner must stop watching before it closes the handle itself.
class Watchdog {
 public:
  // `stop`, when set, is asked every kStopPollMillis: WinInet's blocking calls cannot
  // be interrupted otherwise, so a caller's stop closes the handle as the deadline does.
  Watchdog(int limitMillis, const StopCheck& stop) : stop_(stop) {
    if (limitMillis <= 0 && !stop_) return;
    // Binds the function here, so that the watchdog's thread never binds it at the same
    // time as this one; closing no handle does nothing.
    BoundInternetCloseHandle(nullptr);
    deadline_ = limitMillis > 0 ? Clock::now() + std::chrono::milliseconds(limitMillis)
                                : Clock::time_point::max();
    hasDeadline_ = limitMillis > 0;
    thread_ = std::thread([this] { Run(); });
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Watch(HINTERNET handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_ = handle;
  }
  // Returns whether the deadline closed the handle; the owner must then not close it.
  bool StopWatching() {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_ = nullptr;
    return fired_;
  }
  bool Fired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
  }
  // Milliseconds left, at least 1; `fallback` without a deadline.
  DWORD MillisLeft(DWORD fallback) const {
    if (!hasDeadline_) return fallback;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    return static_cast<DWORD>(std::max<long long>(1, left));
  }

 private:
  static constexpr int kStopPollMillis = 100;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Clock::time_point until = deadline_;
      if (stop_) until = std::min(until, Clock::now() + std::chrono::milliseconds(kStopPollMillis));
      if (wake_.wait_until(lock, until, [this] { return stopping_; })) return;
      if (Clock::now() >= deadline_ || (stop_ && stop_())) break;
    }
    fired_ = true;
    if (watched_ != nullptr) BoundInternetCloseHandle(watched_);
    watched_ = nullptr;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point deadline_{};
  bool hasDeadline_ = false;
  const StopCheck& stop_;
  HINTERNET watched_ = nullptr;
  bool stopping_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// WinInet's error codes as failures of the one vocabulary, and the step they belong to.
struct ErrorKind {
  DWORD code;
  RequestStep step;
  FailureKind failure;
};
constexpr ErrorKind kErrorKinds[] = {
    {ERROR_INTERNET_NAME_NOT_RESOLVED, RequestStep::kResolve, FailureKind::kNoHost},
    {ERROR_INTERNET_CANNOT_CONNECT, RequestStep::kConnect, FailureKind::kRefused},
    {ERROR_INTERNET_TIMEOUT, RequestStep::kReceive, FailureKind::kTimedOut},
    {ERROR_INTERNET_CONNECTION_RESET, RequestStep::kReceive, FailureKind::kBrokeOff},
    {ERROR_INTERNET_CONNECTION_ABORTED, RequestStep::kReceive, FailureKind::kBrokeOff},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, RequestStep::kReceive, FailureKind::kWeirdAnswer},
    {ERROR_INTERNET_INVALID_CA, RequestStep::kTls, FailureKind::kUntrusted},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID, RequestStep::kTls, FailureKind::kUntrusted},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID, RequestStep::kTls, FailureKind::kUntrusted},
    {ERROR_INTERNET_SEC_CERT_ERRORS, RequestStep::kTls, FailureKind::kUntrusted},
    {ERROR_INTERNET_SEC_CERT_REV_FAILED, RequestStep::kTls, FailureKind::kUntrusted},
    {ERROR_INTERNET_SEC_INVALID_CERT, RequestStep::kTls, FailureKind::kUntrusted},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, RequestStep::kTls, FailureKind::kTls},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, RequestStep::kRedirect, FailureKind::kOther},
    {ERROR_HTTP_REDIRECT_FAILED, RequestStep::kRedirect, FailureKind::kOther},
    {ERROR_INTERNET_INVALID_URL, RequestStep::kSetUp, FailureKind::kMalformedAddress},
    // Socket errors that Wine passes through from a read.
    {10060 /* WSAETIMEDOUT */, RequestStep::kReceive, FailureKind::kTimedOut},
    {10054 /* WSAECONNRESET */, RequestStep::kReceive, FailureKind::kBrokeOff},
};

constexpr DWORD kStreamPieceSize = 64 * 1024;

// WinInet's own text for its error, from the message table of wininet.dll (system
// errors from the system's table), in English where the system has it.
std::string ErrorText(DWORD code) {
  char buffer[512] = {};
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_FROM_HMODULE;
  HMODULE wininet = GetModuleHandleA("wininet.dll");
  DWORD length = FormatMessageA(flags, wininet, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                buffer, sizeof buffer, nullptr);
  if (length == 0) length = FormatMessageA(flags, wininet, code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return "WinInet error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

void Fail(TransportResult* result, RequestStep step, FailureKind failure, DWORD systemCode,
          std::string message) {
  result->report.step = step;
  result->report.exitCode = ExitCodeOf(failure);
  result->report.systemCode = static_cast<long>(systemCode);
  result->report.message = std::move(message);
}

// A failed WinInet call: its error as a step and an exit code. `fallback` is the step
// of the call when the error names none. `timedOut` names the limit that ran out while
// the call waited ("the time limit", "the wait for data"; Wine reports either as a
// broken connection), null when none did.
void FailWith(TransportResult* result, DWORD code, RequestStep fallback, const char* timedOut) {
  // Only errors that say nothing more precise can stand for a wait that ran out.
  const bool vague = code == 0 || code == ERROR_INTERNET_CONNECTION_ABORTED ||
                     code == ERROR_INTERNET_CONNECTION_RESET || code == ERROR_INTERNET_TIMEOUT ||
                     code == 10060 || code == 10054 || code == ERROR_INVALID_HANDLE ||
                     code == ERROR_INTERNET_INCORRECT_HANDLE_STATE;
  if (timedOut != nullptr && vague) {
    Fail(result, fallback == RequestStep::kSend ? RequestStep::kReceive : fallback,
         FailureKind::kTimedOut, code,
         std::string(timedOut) + " ran out (" + ErrorText(code) + ")");
    return;
  }
  for (const ErrorKind& kind : kErrorKinds) {
    if (kind.code == code) {
      Fail(result, kind.step, kind.failure, code, ErrorText(code));
      return;
    }
  }
  // A handle that cannot be had is kOther (1), not curl's 2, which is lumivo-cli's usage
  // error.
  const FailureKind failure = fallback == RequestStep::kSend    ? FailureKind::kSendFailed
                              : fallback == RequestStep::kSetUp ? FailureKind::kOther
                                                                : FailureKind::kBrokeOff;
  Fail(result, fallback, failure, code, ErrorText(code));
}

const char* LimitThatRanOut(bool waitRanOut, bool deadlinePassed) {
  if (deadlinePassed) return "the time limit";
  return waitRanOut ? "the wait for data" : nullptr;
}

// Whether a call that started at `start` and failed used up the wait it was given.
bool WaitRanOut(Clock::time_point start, DWORD wait) {
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return spent.count() + 50 >= static_cast<long long>(wait);
}

void SetTimeOut(HINTERNET handle, DWORD option, DWORD millis) {
  BoundInternetSetOptionA(handle, option, &millis, sizeof millis);
}

// Wine keeps time-outs per handle and takes a request's from its connection, so each
// handle gets them. No wait may outlast the request's deadline.
// Returns the longest wait it allowed.
DWORD SetTimeOuts(HINTERNET handle, const RequestSettings& settings, const Watchdog& watchdog) {
  const DWORD stall = settings.lowSpeedSeconds > 0
                          ? static_cast<DWORD>(settings.lowSpeedSeconds) * 1000
                          : 0xFFFFFFFF;
  const DWORD wait = std::min(stall, watchdog.MillisLeft(0xFFFFFFFF));
  if (settings.connectTimeLimitMillis > 0) {
    SetTimeOut(handle, INTERNET_OPTION_CONNECT_TIMEOUT,
               std::min(static_cast<DWORD>(settings.connectTimeLimitMillis), wait));
  }
  SetTimeOut(handle, INTERNET_OPTION_SEND_TIMEOUT, wait);
  SetTimeOut(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, wait);
  SetTimeOut(handle, INTERNET_OPTION_DATA_SEND_TIMEOUT, wait);
  SetTimeOut(handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, wait);
  return wait;
}

DWORD QueryNumber(HINTERNET handle, DWORD query, bool* found) {
  DWORD value = 0;
  DWORD length = sizeof value;
  *found = BoundHttpQueryInfoA(handle, query | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr) != FALSE;
  return value;
}

// The header's value, however long; empty when the response has none.
std::string QueryText(HINTERNET handle, DWORD query) {
  std::string value(2048, '\0');
  DWORD length = static_cast<DWORD>(value.size());
  if (!BoundHttpQueryInfoA(handle, query, value.data(), &length, nullptr)) {
    // `length` now holds the size needed.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::string();
    value.assign(length + 1, '\0');
    length = static_cast<DWORD>(value.size());
    if (!BoundHttpQueryInfoA(handle, query, value.data(), &length, nullptr)) return std::string();
  }
  value.resize(length);
  return value;
}

DWORD RequestFlags(const TransportRequest& request) {
  DWORD flags = 0;
  if (request.reload) flags |= INTERNET_FLAG_RELOAD;
  // A large file streamed to a sink must not be copied into the cache as well.
  flags |= request.keepCacheFile ? INTERNET_FLAG_NEED_FILE : INTERNET_FLAG_NO_CACHE_WRITE;
  if (request.settings.reuseConnection) flags |= INTERNET_FLAG_KEEP_CONNECTION;
  if (!request.useCookieStore) flags |= INTERNET_FLAG_NO_COOKIES;
  // One hop: redirects are followed above the transport (redirect.h), since Wine's
  // automatic following has no limit.
  flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (request.secure) flags |= INTERNET_FLAG_SECURE;
  if (request.allowRedirectToHttps) flags |= INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  return flags;
}

// WinInet's proxy list: "http=host:port" for a plain address, the server alone for a
// secure one.
std::string ProxyList(const TransportRequest& request) {
  // Appended, not "literal" + std::string, which GCC 12 warns about falsely.
  std::string list = request.secure ? "" : "http=";
  list += request.proxyHost.Str();
  if (request.proxyPort != 0) {
    list += ':';
    list += std::to_string(request.proxyPort);
  }
  return list;
}

// What reading a body found; the checks of ReportOutcome read it in this order.
struct BodyRead {
  std::string received;  // empty when a sink took the body
  std::int64_t count = 0;
  std::int64_t total = -1;  // announced by Content-Length, -1 without
  DWORD error = 0;
  bool timedOut = false;
  bool overLimit = false;
  bool sinkStopped = false;
  bool tooSlow = false;
  bool stopped = false;
};

// The read loop ends at the first read that yields no byte, whatever its success. Each
// read asks for no more than has arrived, so that a trickling server gives control back
// here, where the deadline is checked, after every piece.
void ReadBody(HINTERNET handle, const RequestSettings& settings, Watchdog* watchdog,
              BodyRead* read) {
  // Pieces as large as has arrived when they go to a sink, as a page's do in memory.
  std::string piece(settings.bodySink ? kStreamPieceSize : kReadPieceSize, '\0');
  // The low-speed limit as libcurl applies it: fewer than lowSpeedBytes a second over
  // a span of lowSpeedSeconds ends the request, even when bytes keep trickling in.
  Clock::time_point spanStart = Clock::now();
  std::int64_t spanBytes = 0;
  while (!read->sinkStopped) {
    if (watchdog->Fired()) break;
    if (settings.stopRequested && settings.stopRequested()) {
      read->stopped = true;
      break;
    }
    const DWORD wait = SetTimeOuts(handle, settings, *watchdog);
    const Clock::time_point start = Clock::now();
    DWORD available = 0;
    if (!BoundInternetQueryDataAvailable(handle, &available, 0, 0)) {
      read->error = GetLastError();
      read->timedOut = WaitRanOut(start, wait);
      break;
    }
    if (available == 0) break;
    DWORD got = 0;
    const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(piece.size()));
    if (!BoundInternetReadFile(handle, piece.data(), wanted, &got)) read->error = GetLastError();
    if (got == 0) break;
    if (settings.bodySink) {
      if (!settings.bodySink(std::string_view(piece.data(), got))) {
        read->sinkStopped = true;
        break;
      }
    } else {
      const size_t room = kMaxBodyBytes - read->received.size();
      if (got > room) {
        read->received.append(piece.data(), room);
        read->overLimit = true;
        break;
      }
      read->received.append(piece.data(), got);
    }
    read->count += got;
    if (settings.progress) settings.progress(read->count, read->total);
    spanBytes += got;
    if (settings.lowSpeedSeconds > 0 &&
        Clock::now() - spanStart >= std::chrono::seconds(settings.lowSpeedSeconds)) {
      if (spanBytes < static_cast<std::int64_t>(settings.lowSpeedBytes) * settings.lowSpeedSeconds) {
        read->tooSlow = true;
        break;
      }
      spanStart = Clock::now();
      spanBytes = 0;
    }
    if (read->received.size() == kMaxBodyBytes && !settings.bodySink) {
      // One more byte tells a body of exactly the limit from a longer one.
      char probe = 0;
      DWORD more = 0;
      BoundInternetReadFile(handle, &probe, 1, &more);
      read->overLimit = more > 0;
      break;
    }
  }
}

// What the send left: whether it went out, its error, and whether its wait ran out.
struct SendOutcome {
  bool sent = false;
  DWORD error = 0;
  bool timedOut = false;
};

SendOutcome Send(HINTERNET handle, const TransportRequest& request, DWORD wait) {
  // A request without a body sends an empty string, length 0.
  std::string body = request.sendBody ? request.body.Str() : std::string();
  const Clock::time_point start = Clock::now();
  SendOutcome outcome;
  outcome.sent = BoundHttpSendRequestA(handle, request.headerBlock.Pointer(),
                                       static_cast<DWORD>(request.headerBlock.Length()),
                                       body.data(), static_cast<DWORD>(body.size())) != FALSE;
  if (!outcome.sent) {
    outcome.error = GetLastError();
    outcome.timedOut = WaitRanOut(start, wait);
  }
  return outcome;
}

// Failures in the order they happened; the first one is reported.
void ReportOutcome(const TransportRequest& request, const SendOutcome& send, const BodyRead& read,
                   bool deadlinePassed, int status, TransportResult* result) {
  const RequestSettings& settings = request.settings;
  if (deadlinePassed && settings.stopRequested && settings.stopRequested()) {
    // The watchdog closed the handle for the caller's stop, not for a limit.
    Fail(result, send.sent ? RequestStep::kReceive : RequestStep::kSend, FailureKind::kStopped, 0,
         "stopped");
  } else if (!send.sent) {
    FailWith(result, send.error, RequestStep::kSend, LimitThatRanOut(send.timedOut, deadlinePassed));
  } else if (read.overLimit) {
    Fail(result, RequestStep::kReceive, FailureKind::kTooLarge, 0,
         "the body was cut at " + std::to_string(kMaxBodyBytes) + " bytes");
  } else if (read.tooSlow) {
    Fail(result, RequestStep::kReceive, FailureKind::kTimedOut, 0,
         "fewer than " + std::to_string(settings.lowSpeedBytes) + " bytes a second for " +
             std::to_string(settings.lowSpeedSeconds) + " s");
  } else if (read.sinkStopped) {
    Fail(result, RequestStep::kReceive, FailureKind::kReceiverStopped, 0,
         "the body's receiver stopped the transfer");
  } else if (read.stopped) {
    Fail(result, RequestStep::kReceive, FailureKind::kStopped, 0, "stopped");
  } else if (read.error != 0 || deadlinePassed) {
    FailWith(result, read.error, RequestStep::kReceive, LimitThatRanOut(read.timedOut, deadlinePassed));
  } else if (read.total >= 0 && read.count < read.total && request.verb != "HEAD" && status != 204 &&
             status != 304) {
    Fail(result, RequestStep::kReceive, FailureKind::kCutShort, 0,
         "the body ended after " + std::to_string(read.count) + " of " +
             std::to_string(read.total) + " bytes");
  }
}

}  // namespace

const char* TransportName() { return "WinInet"; }

void TrustCertificateForTesting(const std::string&) {
  // WinInet trusts the system's certificate store only.
}

TransportResult SendRequest(const TransportRequest& request) {
  TransportResult result;
  result.headerBuffer.assign(kHeaderBufferSize, ' ');
  const RequestSettings& settings = request.settings;
  if (!PortInRange(request.port)) {
    Fail(&result, RequestStep::kSetUp, FailureKind::kMalformedAddress, 0,
         PortOutOfRangeMessage(request.port));
    return result;
  }

  // The handles: session, connection (to the route's server when there is one), request.
  const std::string proxy = request.viaProxy ? ProxyList(request) : std::string();
  ScopedInternet internet(BoundInternetOpenA(
      request.agent.Pointer(),
      request.viaProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
      request.viaProxy ? proxy.c_str() : nullptr, request.viaProxy ? "" : nullptr, 0));
  if (internet.get() == nullptr) {
    FailWith(&result, GetLastError(), RequestStep::kSetUp, nullptr);
    return result;
  }
  Watchdog watchdog(settings.timeLimitMillis, settings.stopRequested);
  SetTimeOuts(internet.get(), settings, watchdog);
  const bool routed = request.connectTo.host.Length() > 0;
  ScopedInternet connection(BoundInternetConnectA(
      internet.get(), routed ? request.connectTo.host.Pointer() : request.host.Pointer(),
      static_cast<INTERNET_PORT>(routed ? request.connectTo.port : request.port), nullptr,
      nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (connection.get() == nullptr) {
    FailWith(&result, GetLastError(), RequestStep::kSetUp, nullptr);
    return result;
  }
  SetTimeOuts(connection.get(), settings, watchdog);
  ScopedInternet handle(BoundHttpOpenRequestA(connection.get(), request.verb.Pointer(),
                                              request.objectPath.Pointer(), "HTTP/1.1", nullptr,
                                              nullptr, RequestFlags(request), 0));
  if (handle.get() == nullptr) {
    FailWith(&result, GetLastError(), RequestStep::kSetUp, nullptr);
    return result;
  }
  result.opened = true;
  const DWORD sendWait = SetTimeOuts(handle.get(), settings, watchdog);
  watchdog.Watch(handle.get());
  if (routed) {
    // The server must see the address's own host, not the one connected to.
    const std::string host = "Host: " + request.hostHeader.Str();
    BoundHttpAddRequestHeadersA(handle.get(), host.c_str(), static_cast<DWORD>(host.size()),
                                HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD);
  }
  if (settings.stopRequested && settings.stopRequested()) {
    if (watchdog.StopWatching()) handle.Forget();
    Fail(&result, RequestStep::kSend, FailureKind::kStopped, 0, "stopped");
    return result;
  }

  // The send and the status line.
  const SendOutcome send = Send(handle.get(), request, sendWait);
  bool answered = false;
  const DWORD status = send.sent ? QueryNumber(handle.get(), HTTP_QUERY_STATUS_CODE, &answered) : 0;
  result.report.status = static_cast<int>(status);
  // WinInet reports a send as done when the server sent part of a status line and then
  // reset the connection; libcurl fails such an answer, and so do we.
  if (send.sent && (!answered || status < 100 || status > 999)) {
    result.report.status = 0;
    if (watchdog.StopWatching()) handle.Forget();
    Fail(&result, RequestStep::kReceive, FailureKind::kBrokeOff, 0,
         "no status line could be read from the answer");
    return result;
  }

  // The headers, then the body.
  BodyRead read;
  bool announcedLength = false;
  const DWORD announced = QueryNumber(handle.get(), HTTP_QUERY_CONTENT_LENGTH, &announcedLength);
  if (announcedLength) read.total = static_cast<std::int64_t>(announced);
  // The sink sees the headers before the body, even an empty one.
  if (send.sent && settings.headersSink &&
      !settings.headersSink(static_cast<int>(status),
                            QueryText(handle.get(), HTTP_QUERY_RAW_HEADERS_CRLF))) {
    read.sinkStopped = true;
  }
  ReadBody(handle.get(), settings, &watchdog, &read);
  result.body = Bytes(std::move(read.received));
  DWORD length = kHeaderBufferSize;
  BoundHttpQueryInfoA(handle.get(), HTTP_QUERY_RAW_HEADERS_CRLF, result.headerBuffer.data(),
                      &length, nullptr);

  const bool deadlinePassed = watchdog.StopWatching();
  if (deadlinePassed) handle.Forget();  // the watchdog closed it
  ReportOutcome(request, send, read, deadlinePassed, static_cast<int>(status), &result);
  return result;
}

}  // namespace lumivo

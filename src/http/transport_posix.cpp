// libcurl carries the request: the request line, the agent and the header block go out
// as the request decided them, and curl adds only what WinInet adds as well (Host, and
// Content-Length for a body).
#include <algorithm>
#include <curl/curl.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "http/request_parts.h"
#include "http/transport.h"

namespace lumivo {

namespace {

std::mutex trustMutex;
std::string extraCaFile;

std::string ExtraCaFile() {
  std::lock_guard<std::mutex> lock(trustMutex);
  return extraCaFile;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlEasy {
 public:
  CurlEasy() : handle_(curl_easy_init()) {}
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;
  ~CurlEasy() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
  }
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

class CurlUrl {
 public:
  CurlUrl() : handle_(curl_url()) {}
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;
  ~CurlUrl() {
    if (handle_ != nullptr) curl_url_cleanup(handle_);
  }
  CURLU* get() const { return handle_; }

 private:
  CURLU* handle_;
};

class CurlList {
 public:
  CurlList() = default;
  CurlList(const CurlList&) = delete;
  CurlList& operator=(const CurlList&) = delete;
  ~CurlList() { curl_slist_free_all(list_); }
  curl_slist* get() const { return list_; }
  // False when curl could not take the line (out of memory); the list stays as it was,
  // and the caller must not send a request that lacks the line.
  [[nodiscard]] bool Append(const std::string& line) {
    curl_slist* longer = curl_slist_append(list_, line.c_str());
    if (longer == nullptr) return false;
    list_ = longer;
    return true;
  }

 private:
  curl_slist* list_ = nullptr;
};

// Kept connections live in one cache that every thread's handles share: the requests of
// one analysis run on threads of their own, and each should find the idle connection to
// its host that an earlier request left, whichever thread that was.
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];

CURLSH* SharedConnections() {
  static CURLSH* const share = [] {
    CURLSH* made = curl_share_init();
    if (made == nullptr) return made;
    curl_share_setopt(made, CURLSHOPT_LOCKFUNC,
                      +[](CURL*, curl_lock_data data, curl_lock_access, void*) {
                        g_shareLocks[data].lock();
                      });
    curl_share_setopt(made, CURLSHOPT_UNLOCKFUNC,
                      +[](CURL*, curl_lock_data data, void*) { g_shareLocks[data].unlock(); });
    curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    return made;
  }();
  return share;
}

// The handle kept by a thread whose requests reuse connections.
CURL* ReusedHandle() {
  thread_local CurlEasy kept;
  return kept.get();
}

struct Received {
  CURL* curl = nullptr;
  std::string body;
  std::string headers;        // the response being read
  bool inHeaders = false;
  const RequestSettings* settings = nullptr;
  std::int64_t count = 0;
  bool overLimit = false;
  bool sinkStopped = false;
  bool headersGiven = false;
  bool stopped = false;  // by the stop check
};

// The final response is known at its first body byte (or at its end without a body).
// False when the headers sink refused it.
bool GiveHeaders(Received* received) {
  if (received->headersGiven) return true;
  received->headersGiven = true;
  if (!received->settings->headersSink) return true;
  long status = 0;
  curl_easy_getinfo(received->curl, CURLINFO_RESPONSE_CODE, &status);
  if (received->settings->headersSink(static_cast<int>(status), received->headers)) return true;
  received->sinkStopped = true;
  return false;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* received = static_cast<Received*>(user);
  if (!received->settings->stopRequested()) return 0;
  received->stopped = true;
  return 1;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const size_t n = size * count;
  const RequestSettings& settings = *received->settings;
  if (!GiveHeaders(received)) return 0;
  if (settings.bodySink) {
    if (!settings.bodySink(std::string_view(data, n))) {
      received->sinkStopped = true;
      return 0;
    }
  } else {
    if (received->body.empty()) {
      // The announced length (at most the limit) at once: a page of tens of megabytes
      // then grows without a copy at each doubling.
      curl_off_t announced = -1;
      curl_easy_getinfo(received->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0) {
        received->body.reserve(static_cast<size_t>(
            std::min<curl_off_t>(announced, static_cast<curl_off_t>(kMaxBodyBytes))));
      }
    }
    const size_t room = kMaxBodyBytes - received->body.size();
    if (n > room) {
      received->body.append(data, room);
      received->overLimit = true;
      return 0;  // stops the transfer; what was read is kept
    }
    received->body.append(data, n);
  }
  received->count += static_cast<std::int64_t>(n);
  if (settings.progress) {
    curl_off_t total = -1;
    curl_easy_getinfo(received->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    settings.progress(received->count, total >= 0 ? total : -1);
  }
  return n;
}

// Every status line starts a new response (a 100 Continue, a proxy's CONNECT answer), so only the final response's lines remain, each ended by "\r\n", and the
// empty line after them. Trailer lines after the empty line are not headers.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    received->headers.clear();
    received->inHeaders = true;
  }
  if (!received->inHeaders) return n;
  received->headers.append(line);
  received->headers.append("\r\n");
  if (line.empty()) received->inHeaders = false;
  return n;
}

RequestStep StepOf(CURLcode code, CURL* curl) {
  switch (code) {
    case CURLE_OK: return RequestStep::kNone;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY: return RequestStep::kSetUp;
    case CURLE_URL_MALFORMAT: return RequestStep::kSetUp;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return RequestStep::kResolve;
    case CURLE_COULDNT_CONNECT: return RequestStep::kConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return RequestStep::kTls;
    case CURLE_SEND_ERROR: return RequestStep::kSend;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
      return connected > 0 ? RequestStep::kReceive : RequestStep::kConnect;
    }
    default: return RequestStep::kReceive;
  }
}

// curl drops a line whose value is empty ("Name:") instead of sending it; "Name;" is
// curl's way of sending it as "Name:".
std::string CurlHeaderLine(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos &&
      line.find_first_not_of(" \t", colon + 1) == std::string_view::npos) {
    return std::string(line.substr(0, colon)) + ";";
  }
  return std::string(line);
}

}  // namespace

const char* TransportName() { return "libcurl"; }

void TrustCertificateForTesting(const std::string& caFile) {
  std::lock_guard<std::mutex> lock(trustMutex);
  extraCaFile = caFile;
}

namespace {

// libcurl's own codes are the exit numbers of the one vocabulary; the ones this
// transport names must keep meaning what the table says they mean.
static_assert(CURLE_UNSUPPORTED_PROTOCOL == ExitCodeOf(FailureKind::kOther));
static_assert(CURLE_URL_MALFORMAT == ExitCodeOf(FailureKind::kMalformedAddress));
static_assert(CURLE_COULDNT_RESOLVE_HOST == ExitCodeOf(FailureKind::kNoHost));
static_assert(CURLE_COULDNT_CONNECT == ExitCodeOf(FailureKind::kRefused));
static_assert(CURLE_WEIRD_SERVER_REPLY == ExitCodeOf(FailureKind::kWeirdAnswer));
static_assert(CURLE_PARTIAL_FILE == ExitCodeOf(FailureKind::kCutShort));
static_assert(CURLE_WRITE_ERROR == ExitCodeOf(FailureKind::kReceiverStopped));
static_assert(CURLE_OUT_OF_MEMORY == ExitCodeOf(FailureKind::kOutOfMemory));
static_assert(CURLE_OPERATION_TIMEDOUT == ExitCodeOf(FailureKind::kTimedOut));
static_assert(CURLE_SSL_CONNECT_ERROR == ExitCodeOf(FailureKind::kTls));
static_assert(CURLE_ABORTED_BY_CALLBACK == ExitCodeOf(FailureKind::kStopped));
static_assert(CURLE_TOO_MANY_REDIRECTS == ExitCodeOf(FailureKind::kTooManyRedirects));
static_assert(CURLE_GOT_NOTHING == ExitCodeOf(FailureKind::kNoAnswer));
static_assert(CURLE_SEND_ERROR == ExitCodeOf(FailureKind::kSendFailed));
static_assert(CURLE_RECV_ERROR == ExitCodeOf(FailureKind::kBrokeOff));
static_assert(CURLE_PEER_FAILED_VERIFICATION == ExitCodeOf(FailureKind::kUntrusted));
static_assert(CURLE_FILESIZE_EXCEEDED == ExitCodeOf(FailureKind::kTooLarge));

void Fail(TransportResult* result, RequestStep step, int exitCode, std::string message) {
  result->report.step = step;
  result->report.exitCode = exitCode;
  result->report.message = std::move(message);
}

// What follows the verb, as WinInet sends it: "?" and "#" included, blanks and line
// breaks already escaped, escapes kept as written; only bytes of 0x80 and above, which
// WinInet sends raw, go out escaped as libcurl has always escaped them. A proxy that
// forwards a plain http request is given the whole address.
std::string RequestTarget(const TransportRequest& request) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string target;
  if (!request.objectPath.View().starts_with('/')) target += '/';
  for (const char c : request.objectPath.View()) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      target += c;
      continue;
    }
    target += '%';
    target += kHex[byte >> 4];
    target += kHex[byte & 0x0F];
  }
  if (!request.viaProxy || request.proxyHost.Length() == 0 || request.secure) return target;
  return OriginOf(request) + target;
}

// The address, part by part: a whole URL would be parsed, its path escaped and its
// fragment cut. A host that curl refuses would leave no URL at all, which is all
// curl_easy_perform could then say; any other part it refuses, curl_easy_perform finds
// again and names. False, with the failure in `result`, when the host is refused.
bool SetAddress(CURL* curl, CURLU* url, const TransportRequest& request, TransportResult* result) {
  curl_url_set(url, CURLUPART_SCHEME, request.secure ? "https" : "http", 0);
  if (const CURLUcode refused = curl_url_set(url, CURLUPART_HOST, request.host.Pointer(), 0)) {
    Fail(result, RequestStep::kSetUp, CURLE_URL_MALFORMAT,
         std::string("the host name cannot be used: ") + curl_url_strerror(refused));
    return false;
  }
  curl_url_set(url, CURLUPART_PORT, std::to_string(request.port).c_str(), 0);
  curl_url_set(url, CURLUPART_PATH, request.objectPath.Pointer(), 0);
  curl_easy_setopt(curl, CURLOPT_CURLU, url);
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  // The target is given whole: libcurl's own, made from the path, would write every
  // escape of the address in small letters ("%E4" as "%e4").
  curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, RequestTarget(request).c_str());
  return true;
}

// Protocols, TLS checks, time limits and connection reuse, as WinInet behaves.
void SetBehaviour(CURL* curl, const RequestSettings& settings, const std::string& caFile) {
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeLimitMillis));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeLimitMillis));
  if (settings.lowSpeedSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.lowSpeedBytes));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedSeconds));
  }
  // Without reuse no connection outlives the request, as WinInet's handles die with it.
  if (!settings.reuseConnection) {
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  }
  // One hop: redirects are followed above the transport (redirect.h).
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // libcurl keeps no cookie store unless asked: the caller's cookies are the only ones
  // either way. It has no cache either, so `reload` and `keepCacheFile` need nothing.
  // A file streamed to a sink goes faster in larger pieces.
  if (settings.bodySink) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
}

// The lists a request refers to while it runs.
struct RequestLists {
  std::string proxy;
  CurlList headers;
  CurlList connectTo;
};

// The agent, proxy, header lines, body and route. False when a line could not be
// listed (out of memory): a request without one of its lines would be a different
// request, so none is sent.
bool SetContent(CURL* curl, const TransportRequest& request, RequestLists* lists) {
  if (request.agent.Length() > 0) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.Pointer());
  // Always set, so that curl never falls back on the http_proxy variables. An empty
  // host names no server: the request goes direct.
  if (request.viaProxy && request.proxyHost.Length() > 0) {
    lists->proxy = request.proxyHost.Str() + ":" +
                   std::to_string(request.proxyPort != 0 ? request.proxyPort : 80);
  }
  curl_easy_setopt(curl, CURLOPT_PROXY, lists->proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  bool listed = true;
  std::string_view block = request.headerBlock.View();
  while (!block.empty()) {
    const size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    if (!line.empty()) listed = listed && lists->headers.Append(CurlHeaderLine(line));
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 2);
  }
  // WinInet sends a body at once; curl would wait for "100 Continue" first.
  listed = listed && lists->headers.Append("Expect:");
  // WinInet asks a proxy for nothing beyond the request itself.
  if (request.viaProxy) listed = listed && lists->headers.Append("Proxy-Connection:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lists->headers.get());

  if (request.sendBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.Length()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.Length() > 0 ? request.body.Pointer() : "");
    // POST is curl's verb for a body; another verb with a body is named explicitly.
    if (request.verb != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.verb.Pointer());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  if (request.connectTo.host.Length() > 0) {
    // "::" matches any host and port: the route is the request's whatever it asks, with
    // no second spelling of its host that might fail to match libcurl's own. An IPv6
    // address goes in brackets, else its colons would split the entry.
    const std::string to = request.connectTo.host.Str();
    const bool ipv6 = to.find(':') != std::string::npos;
    std::string entry = "::";
    entry += ipv6 ? "[" + to + "]" : to;
    entry += ':';
    entry += std::to_string(request.connectTo.port);
    listed = listed && lists->connectTo.Append(entry);
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, lists->connectTo.get());
  }
  return listed;
}

// The callbacks that fill `received` as the answer arrives.
void SetReceivers(CURL* curl, const RequestSettings& settings, Received* received) {
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, received);
  if (settings.stopRequested) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, received);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
}

// What arrived is the result, as with WinInet (the body handed on, not copied); what went
// wrong goes to the report, the first failure in the order it happened.
void Report(CURL* curl, CURLcode code, Received& received, const char* errorText,
            TransportResult* result) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result->report.status = static_cast<int>(status);
  if (received.overLimit) {
    Fail(result, RequestStep::kReceive, CURLE_FILESIZE_EXCEEDED,
         "the body was cut at " + std::to_string(kMaxBodyBytes) + " bytes");
  } else if (received.sinkStopped) {
    Fail(result, RequestStep::kReceive, CURLE_WRITE_ERROR, "the body's receiver stopped the transfer");
  } else if (received.stopped) {
    Fail(result, RequestStep::kReceive, CURLE_ABORTED_BY_CALLBACK, "stopped");
  } else if (code != CURLE_OK) {
    Fail(result, StepOf(code, curl), code, errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
  }
  result->report.systemCode = code;
  result->body = Bytes(std::move(received.body));
  // A header block cut off before its empty line is no response, as for WinInet.
  if (!received.headers.empty() && !received.inHeaders) {
    QueryRawHeadersInto(received.headers, &result->headerBuffer);
  }
}

}  // namespace

TransportResult SendRequest(const TransportRequest& request) {
  TransportResult result;
  result.headerBuffer.assign(kHeaderBufferSize, ' ');
  // WinInet refuses a connection to an empty server name before anything is sent.
  if (request.host.Length() == 0) {
    Fail(&result, RequestStep::kSetUp, CURLE_URL_MALFORMAT, "the address names no host");
    return result;
  }
  if (!PortInRange(request.port)) {
    Fail(&result, RequestStep::kSetUp, CURLE_URL_MALFORMAT, PortOutOfRangeMessage(request.port));
    return result;
  }

  // The handle: the thread's kept one, or one of this request's own.
  InitCurlOnce();
  const RequestSettings& settings = request.settings;
  std::optional<CurlEasy> own;
  if (!settings.reuseConnection) own.emplace();
  CURL* curl = settings.reuseConnection ? ReusedHandle() : own->get();
  CurlUrl url;
  if (curl == nullptr || url.get() == nullptr) {
    // 1, not curl's 2 for this, which is lumivo-cli's usage error.
    Fail(&result, RequestStep::kSetUp, ExitCodeOf(FailureKind::kOther),
         "libcurl could not be set up");
    return result;
  }
  if (settings.reuseConnection) {
    curl_easy_reset(curl);
    if (CURLSH* share = SharedConnections()) curl_easy_setopt(curl, CURLOPT_SHARE, share);
  }

  // The request as decided, then the transfer.
  if (!SetAddress(curl, url.get(), request, &result)) return result;
  SetBehaviour(curl, settings, ExtraCaFile());
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  RequestLists lists;
  if (!SetContent(curl, request, &lists)) {
    Fail(&result, RequestStep::kSetUp, CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    return result;
  }
  result.opened = true;
  Received received;
  received.curl = curl;
  received.settings = &settings;
  SetReceivers(curl, settings, &received);
  const CURLcode code = curl_easy_perform(curl);
  // A response without a body shows its headers at its end; a header block cut off
  // before its empty line is no response.
  if (code == CURLE_OK && !received.headers.empty() && !received.inHeaders) GiveHeaders(&received);
  Report(curl, code, received, errorBuffer, &result);
  // A kept handle must not point at this request's buffers and lists afterwards.
  if (settings.reuseConnection) curl_easy_reset(curl);
  return result;
}

}  // namespace lumivo

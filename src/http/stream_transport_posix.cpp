// libcurl streams the body through its write callback. Each thread keeps one easy
// handle, so that its next request to the same host reuses the connection.
#include <curl/curl.h>

#include <mutex>
#include <string>
#include <string_view>

#include "http/stream_transport.h"

namespace lumivo {

namespace {

// The easy handle a thread keeps between calls, cleaned up when the thread ends (it is declared
// thread_local below); curl_easy_reset clears its options but keeps the connections it holds.
struct ThreadHandle {
  CURL* handle = nullptr;
  ~ThreadHandle() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

// Owns a curl_slist that is freed when the owner leaves scope, so any option pointing at the list
// must be cleared before the owner is destroyed.
struct SlistOwner {
  curl_slist* list = nullptr;
  ~SlistOwner() { curl_slist_free_all(list); }
  // A failed append keeps the list that was there (and reports it).
  bool Append(const std::string& line) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (longer == nullptr) return false;
    list = longer;
    return true;
  }
};

// Owns the CURLU the address is built in; a null handle from curl_url() is checked by the caller
// before any part is set.
struct UrlOwner {
  CURLU* handle = curl_url();
  ~UrlOwner() {
    if (handle != nullptr) curl_url_cleanup(handle);
  }
};

// Per-call state shared by the three callbacks through their user pointer: the outcome they fill,
// the header lines of the response being read, and flags for whether the headers were handed on
// and whether a callback stopped the transfer.
struct Transfer {
  CURL* curl = nullptr;
  const StreamEvents* events = nullptr;
  StreamOutcome* outcome = nullptr;
  std::string headers;     // of the response being read
  bool inHeaders = false;
  bool headersGiven = false;
  bool stoppedByCaller = false;
};

// A status line clears what was collected, so only the last response's lines remain; lines after
// the blank line (trailers) are ignored. Example: "HTTP/1.1 100 Continue", "", "HTTP/1.1 200 OK",
// "Content-Length: 5", "" leaves "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n".
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Returning n tells libcurl every byte was taken; any other value would end the transfer.
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    t->headers.clear();
    t->inHeaders = true;
  }
  if (!t->inHeaders) return n;
  t->headers.append(line);
  t->headers.append("\r\n");
  if (line.empty()) t->inHeaders = false;
  return n;
}

// The final response is known at its first body byte (or at the end for an empty body).
bool GiveHeaders(Transfer* t) {
  // Runs at most once per call, from the first body piece or after a finished transfer, so
  // onHeaders sees a single response.
  if (t->headersGiven) return true;
  t->headersGiven = true;
  long status = 0;
  // The status comes from libcurl, not from the stored status line.
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  t->outcome->status = static_cast<int>(status);
  t->outcome->headers = t->headers;
  if (t->events->onHeaders && !t->events->onHeaders(t->outcome->status, t->headers)) {
    t->stoppedByCaller = true;
    return false;
  }
  return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Returning 0 makes libcurl abort with a write error; stoppedByCaller is what later turns that
  // into kStopped.
  if (!GiveHeaders(t)) return 0;
  if (t->events->onBody && !t->events->onBody(std::string_view(data, n))) {
    t->stoppedByCaller = true;
    return 0;
  }
  // Counted only after onBody accepted the piece, so a refused piece is not in bodyBytes.
  t->outcome->bodyBytes += static_cast<std::int64_t>(n);
  return n;
}

// With NOPROGRESS set to 0, libcurl calls this now and then even while no data flows; a nonzero
// return aborts the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->events->stopRequested && t->events->stopRequested()) {
    t->stoppedByCaller = true;
    return 1;
  }
  return 0;
}

// Codes not listed, TLS errors among them, become kOther.
StreamFailure FailureOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return StreamFailure::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return StreamFailure::kNoHost;
    case CURLE_COULDNT_CONNECT:
      return StreamFailure::kRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return StreamFailure::kTimedOut;
    case CURLE_PARTIAL_FILE:
      return StreamFailure::kCutShort;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
      return StreamFailure::kReceive;
    default:
      return StreamFailure::kOther;
  }
}

// As the page requests send it: "?" and what follows go as they are; blanks and control
// bytes are escaped so that nothing can break the request line.
std::string EscapedPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x00 to 0x20 and 0x7F become "%XX" in uppercase hex, e.g. a space gives "%20" and a
    // tab "%09"; "%" and bytes from 0x80 up are kept as they are.
    if (byte <= 0x20 || byte == 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

void InitCurlOnce() {
  static std::once_flag once;
  // curl_global_init is not thread-safe, so call_once gives every thread one shared
  // initialisation.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
  InitCurlOnce();
  thread_local ThreadHandle kept;
  // A failed curl_easy_init leaves the pointer null, so this thread's next call tries again.
  if (kept.handle == nullptr) kept.handle = curl_easy_init();
  CURL* curl = kept.handle;
  if (curl == nullptr) {
    outcome.failure = StreamFailure::kOther;
    outcome.message = "libcurl could not start a transfer";
    return outcome;
  }
  // Options go, the connection cache stays.
  curl_easy_reset(curl);
  const bool secure = request.secure;

  UrlOwner url;
  const std::string port = std::to_string(request.port);
  if (url.handle == nullptr ||
      curl_url_set(url.handle, CURLUPART_SCHEME, secure ? "https" : "http", 0) != CURLUE_OK ||
      curl_url_set(url.handle, CURLUPART_HOST, request.host.Pointer(), 0) != CURLUE_OK ||
      curl_url_set(url.handle, CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.handle, CURLUPART_PATH, EscapedPath(request.objectPath.View()).c_str(), 0) !=
          CURLUE_OK) {
    outcome.failure = StreamFailure::kOther;
    outcome.message = "libcurl cannot take the address apart";
    return outcome;
  }
  // libcurl writes its detailed message here during the transfer; the array lives in this frame.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_CURLU, url.handle);
  // PATH_AS_IS keeps "../" and "./" segments instead of letting libcurl collapse them.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // With decoding off, a compressed body reaches onBody as it arrived.
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // 30 s to connect, and an abort when under 1 byte a second arrives for 30 s; no overall timeout
  // is set, so a steady download has no time limit.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
  // HttpStreamGet follows redirects itself.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy string makes libcurl connect directly and ignore the proxy environment
  // variables.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // A 256 KiB receive buffer gives onBody larger pieces.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
  if (request.agent.Length() > 0) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.Pointer());

  SlistOwner headers;
  bool listWhole = true;
  std::string_view block = request.headerBlock.View();
  // Splits the block on "\r\n", skipping empty lines and still taking a last line without "\r\n":
  // "A: 1\r\n\r\nB: 2" lists "A: 1" and "B: 2".
  while (!block.empty()) {
    const size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    // listWhole stays false once any line fails.
    if (!line.empty()) listWhole = headers.Append(std::string(line)) && listWhole;
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 2);
  }
  if (!listWhole) {
    outcome.failure = StreamFailure::kOther;
    outcome.message = "out of memory for the request's header lines";
    return outcome;
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);

  SlistOwner connectTo;
  // The entry "host:port:target:targetport" sends connections for the request's host and port to
  // connectTo, while the address keeps the request's own host.
  if (request.connectTo.host.Length() > 0) {
    connectTo.Append(request.host.Str() + ":" + port + ":" + request.connectTo.host.Str() + ":" +
                     std::to_string(request.connectTo.port));
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo.list);
  }

  // The Transfer lives in this frame and is every callback's user pointer, so the callbacks may
  // run only inside curl_easy_perform.
  Transfer transfer;
  transfer.curl = curl;
  transfer.events = &events;
  transfer.outcome = &outcome;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(curl);
  // Hands the headers over when no body byte arrived to do it; this does nothing if OnBody already
  // did.
  if (code == CURLE_OK) GiveHeaders(&transfer);
  // A stop by a callback takes precedence over the code libcurl returns for it.
  if (transfer.stoppedByCaller) {
    outcome.failure = StreamFailure::kStopped;
    outcome.message = "stopped";
  } else if (code != CURLE_OK) {
    outcome.failure = FailureOf(code);
    outcome.message = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    // When the headers were never handed over, the status and lines that did arrive are still
    // recorded.
    if (!transfer.headersGiven) {
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      outcome.status = static_cast<int>(status);
      outcome.headers = transfer.headers;
    }
  }
  // The handle must not keep pointers into this call's frame.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, nullptr);
  return outcome;
}

}  // namespace lumivo

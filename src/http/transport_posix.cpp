// libcurl carries the request: the request line, the agent and the header block go out
// as the request decided them, and curl adds only what WinInet adds as well (Host, and
// Content-Length for a body).
#include <curl/curl.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http/transport.h"

namespace lumivo {

namespace {

std::mutex settingsMutex;
TransportSettings settings;

TransportSettings CurrentSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlEasy {
  CURL* handle = curl_easy_init();
  ~CurlEasy() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() {
    if (handle != nullptr) curl_url_cleanup(handle);
  }
};

struct CurlList {
  curl_slist* list = nullptr;
  ~CurlList() { curl_slist_free_all(list); }
  void Append(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

struct Received {
  std::string body;
  std::string headers;        // the response being read
  bool inHeaders = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const size_t n = size * count;
  const size_t room = kMaxBodyBytes - received->body.size();
  if (n > room) {
    received->body.append(data, room);
    return 0;  // stops the transfer; what was read is kept
  }
  received->body.append(data, n);
  return n;
}

// Every status line starts a new response (a redirect, a 100 Continue, a proxy's CONNECT
// answer), so only the final response's lines remain, each ended by "\r\n", and the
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

// The object name goes out as WinInet sends it, "?" and "#" included, with blanks
// escaped; libcurl itself still escapes bytes of 0x80 and above, which WinInet sends
// raw. Control bytes are escaped too, so that no line break can reach the request line.
std::string RequestPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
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

// WinInet's proxy list: entries "scheme=host:port" or a bare "host:port", separated by
// blanks or ";". The entry for this scheme wins over a bare one.
std::string ProxyFor(std::string_view list, bool secure) {
  const std::string_view wanted = secure ? "https=" : "http=";
  std::string bare;
  size_t i = 0;
  while (i <= list.size()) {
    size_t end = list.find_first_of(" ;", i);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(i, end - i);
    if (entry.substr(0, wanted.size()) == wanted) return std::string(entry.substr(wanted.size()));
    if (!entry.empty() && entry.find('=') == std::string_view::npos && bare.empty()) {
      bare = std::string(entry);
    }
    i = end + 1;
  }
  return bare;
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

void SetTransportSettingsForTesting(const TransportSettings& value) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings = value;
}

TransportResult SendRequest(const TransportRequest& request) {
  TransportResult result;
  result.headerBuffer.assign(kHeaderBufferSize, ' ');
  // WinInet refuses a connection to an empty server name before anything is sent.
  if (request.host.Length() == 0) return result;
  InitCurlOnce();
  CurlEasy easy;
  if (easy.handle == nullptr) return result;
  result.opened = true;
  CURL* curl = easy.handle;
  const TransportSettings current = CurrentSettings();
  const bool secure = (request.flags & kFlagSecure) != 0;

  // Set part by part: a whole URL would be parsed, its path escaped and its fragment cut.
  CurlUrl url;
  if (url.handle == nullptr) return result;
  curl_url_set(url.handle, CURLUPART_SCHEME, secure ? "https" : "http", 0);
  curl_url_set(url.handle, CURLUPART_HOST, request.host.Pointer(), 0);
  curl_url_set(url.handle, CURLUPART_PORT, std::to_string(request.port).c_str(), 0);
  curl_url_set(url.handle, CURLUPART_PATH, RequestPath(request.objectPath.View()).c_str(), 0);
  curl_easy_setopt(curl, CURLOPT_CURLU, url.handle);
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!current.extraCaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, current.extraCaFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, current.connectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, current.lowSpeedSeconds);
  // No connection is kept for a later request, as WinInet's handles die with the call.
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);

  const bool follow = (request.flags & kFlagNoAutoRedirect) == 0;
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);

  if (request.agent.Length() > 0) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.Pointer());
  // Always set, so that curl never falls back on the http_proxy variables.
  const std::string proxy = request.viaProxy ? ProxyFor(request.proxy.View(), secure) : "";
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  CurlList headers;
  std::string_view block = request.headerBlock.View();
  while (!block.empty()) {
    const size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    if (!line.empty()) headers.Append(CurlHeaderLine(line));
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 2);
  }
  // WinInet sends a body at once; curl would wait for "100 Continue" first.
  headers.Append("Expect:");
  // WinInet asks a proxy for nothing beyond the request itself.
  if (request.viaProxy) headers.Append("Proxy-Connection:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

  if (request.sendBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.Length()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.Length() > 0 ? request.body.Pointer() : "");
    // POST is curl's verb for a body; another verb with a body is named explicitly.
    if (request.verb != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.verb.Pointer());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  CurlList connectTo;
  if (request.connectTo.host.Length() > 0) {
    connectTo.Append(request.host.Str() + ":" + std::to_string(request.port) + ":" +
                     request.connectTo.host.Str() + ":" + std::to_string(request.connectTo.port));
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo.list);
  }

  Received received;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);
  // Failures are not reported: what arrived is the result, as with WinInet.
  curl_easy_perform(curl);

  result.body = Bytes(received.body);
  if (!received.headers.empty()) QueryRawHeadersInto(received.headers, &result.headerBuffer);
  return result;
}

}  // namespace lumivo

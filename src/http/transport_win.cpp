// WinInet carries the request, bound by name from "wininet.dll" at the first call. The
// three handles live in owners declared in opening order, so they close in reverse
// order on every path.
#include <windows.h>
#include <wininet.h>

#include <string>

#include "http/transport.h"
#include "text/system_binding_win.h"

namespace lumivo {

namespace {

SystemFunction<decltype(::InternetOpenA)> internetOpen("wininet.dll", "InternetOpenA");
SystemFunction<decltype(::InternetCloseHandle)> internetCloseHandle("wininet.dll",
                                                                     "InternetCloseHandle");
SystemFunction<decltype(::InternetConnectA)> internetConnect("wininet.dll", "InternetConnectA");
SystemFunction<decltype(::HttpOpenRequestA)> httpOpenRequest("wininet.dll", "HttpOpenRequestA");
SystemFunction<decltype(::HttpAddRequestHeadersA)> httpAddRequestHeaders("wininet.dll",
                                                                         "HttpAddRequestHeadersA");
SystemFunction<decltype(::HttpSendRequestA)> httpSendRequest("wininet.dll", "HttpSendRequestA");
SystemFunction<decltype(::InternetReadFile)> internetReadFile("wininet.dll", "InternetReadFile");
SystemFunction<decltype(::HttpQueryInfoA)> httpQueryInfo("wininet.dll", "HttpQueryInfoA");

class ScopedInternet {
 public:
  explicit ScopedInternet(HINTERNET handle) : handle_(handle) {}
  ScopedInternet(const ScopedInternet&) = delete;
  ScopedInternet& operator=(const ScopedInternet&) = delete;
  ~ScopedInternet() {
    if (handle_ != nullptr) internetCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

}  // namespace

const char* TransportName() { return "WinInet"; }

void SetTransportSettingsForTesting(const TransportSettings&) {
  // WinInet keeps its own time-outs and the system's certificate store.
}

TransportResult SendRequest(const TransportRequest& request) {
  TransportResult result;
  result.headerBuffer.assign(kHeaderBufferSize, ' ');

  const bool routed = request.connectTo.host.Length() > 0;
  ScopedInternet internet(internetOpen(
      request.agent.Pointer(),
      request.viaProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
      request.viaProxy ? request.proxy.Pointer() : nullptr, request.viaProxy ? "" : nullptr, 0));
  if (internet.get() == nullptr) return result;
  ScopedInternet connection(internetConnect(
      internet.get(), routed ? request.connectTo.host.Pointer() : request.host.Pointer(),
      static_cast<INTERNET_PORT>(routed ? request.connectTo.port : request.port), nullptr,
      nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (connection.get() == nullptr) return result;
  ScopedInternet handle(httpOpenRequest(connection.get(), request.verb.Pointer(),
                                        request.objectPath.Pointer(), "HTTP/1.1", nullptr,
                                        nullptr, request.flags, 0));
  if (handle.get() == nullptr) return result;
  result.opened = true;

  if (routed) {
    // The server must see the address's own host, not the one connected to.
    const std::string host = "Host: " + request.hostHeader.Str();
    httpAddRequestHeaders(handle.get(), host.c_str(), static_cast<DWORD>(host.size()),
                          HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD);
  }
  std::string body = request.sendBody ? request.body.Str() : std::string();
  httpSendRequest(handle.get(), request.headerBlock.Pointer(),
                  static_cast<DWORD>(request.headerBlock.Length()), body.data(),
                  static_cast<DWORD>(body.size()));

  std::string received;
  while (received.size() < kMaxBodyBytes) {
    char piece[kReadPieceSize] = {};
    DWORD count = 0;
    internetReadFile(handle.get(), piece, kReadPieceSize, &count);
    if (count == 0) break;
    received.append(piece, count);
  }
  if (received.size() > kMaxBodyBytes) received.resize(kMaxBodyBytes);
  result.body = Bytes(received);

  DWORD length = kHeaderBufferSize;
  httpQueryInfo(handle.get(), HTTP_QUERY_RAW_HEADERS_CRLF, result.headerBuffer.data(), &length,
                nullptr);
  return result;
}

}  // namespace lumivo

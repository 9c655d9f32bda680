// The one seam between the request's decisions and the system's HTTP client. The
// request decides every byte (request.cpp); a transport only moves them: WinInet on
// Windows (transport_win.cpp), libcurl elsewhere (transport_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/request.h"
#include "text/text.h"

namespace lumivo {

// WinInet's request flags; the libcurl transport reads the same bits.
inline constexpr std::uint32_t kFlagReload = 0x80000000;                 // INTERNET_FLAG_RELOAD
inline constexpr std::uint32_t kFlagNeedFile = 0x10;                     // INTERNET_FLAG_NEED_FILE
inline constexpr std::uint32_t kFlagNoCookies = 0x80000;                 // INTERNET_FLAG_NO_COOKIES
inline constexpr std::uint32_t kFlagNoAutoRedirect = 0x200000;           // INTERNET_FLAG_NO_AUTO_REDIRECT
inline constexpr std::uint32_t kFlagSecure = 0x800000;                   // INTERNET_FLAG_SECURE
inline constexpr std::uint32_t kFlagIgnoreRedirectToHttps = 0x4000;      // INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS

// The raw response headers are read into a buffer of this many bytes, pre-filled with
// blanks; headers that do not fit leave it untouched.
inline constexpr int kHeaderBufferSize = 5000;
inline constexpr int kReadPieceSize = 1024;
// A page is tens of kilobytes; a body is cut here so that a broken or hostile server
// cannot exhaust memory.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;

struct TransportRequest {
  Text agent;          // absent: no agent at all
  bool viaProxy = false;
  Text proxy;          // WinInet's proxy list form, e.g. "http=127.0.0.1:8080"
  Text host;           // lower-cased, without port
  int port = 80;
  Text objectPath;
  Text verb;
  std::uint32_t flags = 0;
  Text headerBlock;    // lines joined by "\r\n", no trailing "\r\n"
  bool sendBody = false;
  Bytes body;
  // Routing: connect here instead of host:port and send `hostHeader` as the Host line.
  ConnectTo connectTo;
  Text hostHeader;
};

struct TransportResult {
  // False when no connection or request could even be set up (WinInet gave no handle);
  // the request then changes none of its parameters.
  bool opened = false;
  Bytes body;
  // kHeaderBufferSize bytes: blanks, or the raw headers of the final response ended by a
  // zero byte when they fitted.
  std::string headerBuffer;
};

TransportResult SendRequest(const TransportRequest& request);

// "WinInet" or "libcurl": tests name the few behaviours in which the two differ.
const char* TransportName();

// What a successful raw-header query leaves in `buffer` (kHeaderBufferSize bytes of
// blanks): `raw` and a zero byte when both fit; otherwise the buffer stays as it was,
// as WinInet's query fails with ERROR_INSUFFICIENT_BUFFER. Returns whether it wrote.
bool QueryRawHeadersInto(std::string_view raw, std::string* buffer);

// Time-outs of the libcurl transport, so that a dead or stalled server cannot block the
// tool for good: the connection must be made within `connectSeconds`, and a transfer
// that moves less than one byte a second for `lowSpeedSeconds` is abandoned. WinInet
// keeps its own defaults. `extraCaFile` adds a trusted certificate (tests only).
struct TransportSettings {
  long connectSeconds = 30;
  long lowSpeedSeconds = 30;
  std::string extraCaFile;
};
void SetTransportSettingsForTesting(const TransportSettings& settings);

}  // namespace lumivo

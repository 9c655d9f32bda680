// What a request of this build is expected to send, and the replies the recording
// server gives most often; shared by the request tests and the command-line tests.
#pragma once

#include <string>

#include "http/transport.h"
#include "servers/raw_server.h"

namespace lumivo::test_servers {

inline constexpr const char* kAgentLine =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
inline constexpr const char* kDefaultBlock =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

// A few header details differ between WinInet and libcurl.
inline bool OnWinInet() { return std::string(TransportName()) == "WinInet"; }

inline Reply Answer(const std::string& bytes) { return {Reply::Kind::kAnswer, bytes}; }
inline Reply Hello(const Recorded&) { return Answer(HttpResponse("200 OK", "", "hello")); }

// "/moved" answers 302 to "/final", which answers 200 with the body "final".
inline Reply Redirects(const Recorded& r) {
  if (r.RequestLine() == "GET /moved HTTP/1.1") {
    return Answer(HttpResponse("302 Found", "Location: /final", "moved"));
  }
  return Answer(HttpResponse("200 OK", "X-Final: yes", "final"));
}

}  // namespace lumivo::test_servers

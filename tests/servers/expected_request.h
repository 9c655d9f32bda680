// What a request of this build is expected to send, and the replies the test servers
// give most often; shared by the request tests and the command-line tests.
#pragma once

#include <string>

#include "http/transport.h"
#include "servers/http_server.h"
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

// For an HttpServer: the body "hello".
inline void SaysHello(const httplib::Request&, httplib::Response& response) {
  Respond(200, "hello", "text/plain", &response);
}

// For an HttpServer: "/moved" answers 302 to "/final", which answers 200 with the body
// "final".
inline void Redirects(const httplib::Request& r, httplib::Response& response) {
  if (r.target == "/moved") {
    response.set_header("Location", "/final");
    return Respond(302, "moved", "text/plain", &response);
  }
  response.set_header("X-Final", "yes");
  Respond(200, "final", "text/plain", &response);
}

}  // namespace lumivo::test_servers

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http/connect_to.h"
#include "http/request.h"
#include "http/stream_request.h"
#include "http_printers.h"
#include "servers/http_server.h"

namespace lumivo {
namespace {

using test_servers::Arrived;
using test_servers::HttpServer;

struct Case {
  const char* value;
  const char* host;  // null: rejected
  int port;
};

void ExpectRoute(const std::optional<ConnectTo>& got, const Case& c) {
  if (c.host == nullptr) {
    EXPECT_FALSE(got.has_value());
    return;
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->host, Text(c.host));
  EXPECT_EQ(got->port, c.port);
}

TEST(ConnectToTest, HostAndPortOfTheOption) {
  const Case cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"w.example:1", "w.example", 1},
      {"w.example:65535", "w.example", 65535},
      {"w.example:00080", "w.example", 80},
      {"[::1]:443", "::1", 443},  // brackets off, the last colon splits
      {"::1:443", "::1", 443},
      {"w.example:0", nullptr, 0},
      {"w.example:65536", nullptr, 0},
      {"w.example:123456", nullptr, 0},
      {"w.example:8x", nullptr, 0},
      {"w.example:+80", nullptr, 0},
      {"w.example:", nullptr, 0},
      {":80", nullptr, 0},
      {"[]:80", nullptr, 0},
      {"nohost", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ExpectRoute(ParseConnectTo(c.value), c);
  }
}

TEST(ConnectToTest, LoopbackOnlyFromTheEnvironment) {
  const Case cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"127.0.0.1:65535", "127.0.0.1", 65535},
      // Any other host would let the demo program reach another machine.
      {"127.0.0.2:8080", nullptr, 0},
      {"localhost:8080", nullptr, 0},
      {"w.example:80", nullptr, 0},
      {"127.0.0.1:0", nullptr, 0},
      {"127.0.0.1:65536", nullptr, 0},
      {"127.0.0.1:-1", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},
      {"127.0.0.1", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ExpectRoute(LoopbackConnectTo(c.value), c);
  }
  EXPECT_FALSE(LoopbackConnectTo(nullptr).has_value());  // the variable is not set
}

// A song's address redirects to a file server on another host, which redirects once
// more to another port: a routed run sends every hop to the route, whatever it asks,
// and each hop's Host line names the host (and port) that hop asks, as curl's
// --connect-to ::HOST:PORT does. Nothing here resolves, so an unrouted hop fails.
class EveryHopRouted : public ::testing::Test {
 protected:
  EveryHopRouted()
      : server_([](const httplib::Request& r, httplib::Response& response) {
          if (r.path == "/song") return response.set_redirect("http://Files.W.example/yc/1.mp3");
          if (r.path == "/yc/1.mp3") {
            return response.set_redirect("http://media.example:8080/f.mp3", 301);
          }
          test_servers::Respond(200, "song", "audio/mpeg", &response);
        }),
        route_{"127.0.0.1", server_.port()} {}

  void ExpectHops(const std::string& cookie) const {
    const std::vector<Arrived> requests = server_.Requests();
    struct Hop {
      const char* target;
      const char* host;
    };
    const Hop hops[] = {{"/song", "w.example"},
                        {"/yc/1.mp3", "files.w.example"},
                        {"/f.mp3", "media.example:8080"}};
    ASSERT_EQ(requests.size(), std::size(hops));
    for (size_t i = 0; i < std::size(hops); ++i) {
      SCOPED_TRACE(hops[i].target);
      EXPECT_EQ(requests[i].target, hops[i].target);
      EXPECT_EQ(requests[i].Header("Host"), hops[i].host);
      EXPECT_EQ(requests[i].Header("Cookie"), cookie);
    }
  }

  static constexpr const char* kAddress = "http://w.example/song";
  HttpServer server_;
  const ConnectTo route_;
};

TEST_F(EveryHopRouted, PageRequestKeepsItsCookiesOnEveryHop) {
  Text cookies = "a=1";
  RequestReport report;
  EXPECT_EQ(HttpRequest(kAddress, 0, Text(), &cookies, nullptr, nullptr, nullptr, false, nullptr,
                        nullptr, &route_, &report),
            Bytes("song"));
  EXPECT_FALSE(report.Failed()) << report.message;
  EXPECT_EQ(report.status, 200);
  ExpectHops("a=1");
}

// The download's way: a kept connection per thread, the answer's address handed on.
TEST_F(EveryHopRouted, StreamedFileComesFromTheLastHop) {
  std::string answeredBy;
  std::string body;
  StreamEvents events;
  events.onHeaders = [&](int, const std::string&, const std::string& address) {
    answeredBy = address;
    return true;
  };
  events.onBody = [&](std::string_view piece) {
    body += piece;
    return true;
  };
  const StreamOutcome outcome = HttpStreamGet(kAddress, Text(), &route_, events);
  EXPECT_TRUE(outcome.complete()) << outcome.message;
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(body, "song");
  EXPECT_EQ(answeredBy, "http://media.example:8080/f.mp3");
  ExpectHops("");
}

}  // namespace
}  // namespace lumivo

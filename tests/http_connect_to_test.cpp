#include <gtest/gtest.h>

#include <optional>

#include "http/connect_to.h"
#include "http_printers.h"

namespace lumivo {
namespace {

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

}  // namespace
}  // namespace lumivo

#include <gtest/gtest.h>

#include <optional>

#include "http/headers.h"
#include "http/url.h"
#include "http_printers.h"

namespace lumivo {
namespace {

TEST(UrlTest, HostPortAndPathOfAddresses) {
  struct Case {
    const char* address;
    const char* host;
    const char* hostWithPort;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"Example.W", "example.w", "example.w", 80, "/"},
      {"http://W.x:8080/a/B?q=1", "w.x", "w.x:8080", 8080, "/a/B?q=1"},
      {"HTTPS://w.x/p", "w.x", "w.x", 443, "/p"},
      {"hTtPs://w.x", "w.x", "w.x", 443, "/"},
      // No "/" after the host: the query is part of the host.
      {"http://w.x?q=1", "w.x?q=1", "w.x?q=1", 80, "/"},
      {"https://w.x:/", "w.x", "w.x:", 0, "/"},
      {"", "", "", 80, "/"},
      // A later "http://" is taken for the scheme; the path starts at the "/" after
      // that host.
      {"w.x/go?to=http://y.z/", "y.z", "y.z", 80, "/"},
      {"http://user:pw@w.x/p", "user", "user:pw@w.x", 0, "/p"},
      {"http://w.x/a#Frag", "w.x", "w.x", 80, "/a#Frag"},
      {"http://w.x:99999/", "w.x", "w.x:99999", 99999, "/"},
      // "https://" that does not stand first is not a scheme: "http://" is put in front,
      // so the host ends at the first "/" and its ":" makes an empty port.
      {"xhttps://w.x/p", "xhttps", "xhttps:", 0, "//w.x/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(UrlHost(c.address), Text(c.host));
    EXPECT_EQ(UrlHost(c.address, false, true), Text(c.hostWithPort));
    EXPECT_EQ(UrlPort(c.address), c.port);
    EXPECT_EQ(UrlPath(c.address), Text(c.path));
  }
}

TEST(UrlTest, HostReducedToDomainOrLevels) {
  struct Case {
    const char* address;
    bool domainOnly;
    std::optional<int> levelCount;
    const char* want;
  };
  const Case cases[] = {
      {"http://w.x.y.z/", true, std::nullopt, "y.z"},
      {"http://w.x.y.z/", false, 0, "y.z"},
      {"http://w.x.y.z/", true, 0, "z"},
      {"http://w.x.y.z/", true, 1, "y.z"},
      {"http://w.x.y.z/", false, 1, "x.y.z"},
      {"http://w.x.y.z/", false, 5, "w.x.y.z"},
      {"http://w.x.y.z/", true, 5, "w.x.y.z"},
      {"w", true, std::nullopt, "w"},
      {"http://W.X:81/", true, std::nullopt, "w.x"},
      // The level method keeps the port until the very end, and cuts it there.
      {"https://a.b.c:8080/x", false, 0, "b.c"},
      // A dot in the very last byte is never counted.
      {"a.b.c.", false, 0, "b.c."},
      {"", false, 0, ""},
      {"", true, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + (c.domainOnly ? " domainOnly " : " ") +
                 (c.levelCount ? std::to_string(*c.levelCount) : "absent"));
    EXPECT_EQ(UrlHost(c.address, c.domainOnly, false, c.levelCount), Text(c.want));
  }
  EXPECT_EQ(UrlHost("http://a.b.c:8080/x", false, true, 0), Text("b.c:8080"));
}

TEST(UrlTest, HeaderValueIsTrimmedTextAfterFirstColon) {
  struct Case {
    const char* line;
    const char* want;
  };
  const Case cases[] = {
      {"User-Agent:  Foo/1.0 ", "Foo/1.0"},
      {"no colon here", ""},
      {"A: b: c", "b: c"},
      {"", ""},
      {":", ""},
      {"X:\xA1\xA1v\xA1\xA1", "v"},  // full-width blanks are blanks too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HeaderValue(c.line), Text(c.want));
  }
}

}  // namespace
}  // namespace lumivo

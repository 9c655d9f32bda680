// The request against real servers on 127.0.0.1, through the system's transport:
// libcurl natively, WinInet when the same program runs under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "http/request.h"
#include "http/request_parts.h"
#include "http/transport.h"
#include "http_printers.h"
#include "servers/expected_request.h"
#include "servers/raw_server.h"
#include "servers/tls_server.h"

namespace lumivo {
namespace {

using test_servers::HttpResponse;
using test_servers::HttpServer;
using test_servers::RawServer;
using test_servers::Respond;
using test_servers::Recorded;
using test_servers::Reply;
using test_servers::Answer;
using test_servers::Hello;
using test_servers::Redirects;
using test_servers::SaysHello;
using test_servers::OnWinInet;
using test_servers::kAgentLine;
using test_servers::kDefaultBlock;

Text AsText(const std::string& s) { return Text(std::string_view(s)); }

// The header lines as sent, without the Content-Length line that each client places
// where it likes (WinInet after Host, libcurl after the caller's lines).
std::string LinesWithoutLength(const Recorded& r) {
  std::string lines = r.HeaderLines();
  const size_t at = lines.find("\r\nContent-Length: ");
  if (at != std::string::npos) lines.erase(at, lines.find("\r\n", at + 2) - at);
  return lines;
}

TEST(RequestTest, DefaultGetSendsTheAgentAndTheThreeDefaultLines) {
  RawServer server(Hello);
  Text headers;
  Text returned = "stale";
  Text cookies = "stale";
  const Bytes body = HttpRequest(AsText(server.Url("/a/B?q=1")), 0, Text(), nullptr, &cookies,
                                 &headers, &returned);
  ASSERT_EQ(server.Requests().size(), 1u);
  const Recorded r = server.Requests()[0];
  EXPECT_EQ(r.RequestLine(), "GET /a/B?q=1 HTTP/1.1");
  EXPECT_EQ(r.HeaderLines(), "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                                 kAgentLine + "\r\n" + kDefaultBlock);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(body, Bytes("hello"));
  EXPECT_EQ(headers, Text(kDefaultBlock));
  EXPECT_EQ(returned, Text("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(cookies, Text(""));
}

TEST(RequestTest, CallerHeaderLinesAreCompletedAndSent) {
  struct Case {
    const char* given;
    const char* block;  // sent and handed back
    bool defaultAgentLine;
    const char* sentByWinInet;  // where WinInet sends other lines than the block
  };
  const Case cases[] = {
      {"Referer: r", "Referer: r\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                     "Content-Type: application/x-www-form-urlencoded", true, nullptr},
      // The searches are case-sensitive: "accept:" does not count. WinInet treats header
      // names without regard to case and keeps only the later of the two lines.
      {"accept: text/html", "accept: text/html\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                            "Content-Type: application/x-www-form-urlencoded", true,
       "Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
      // A User-Agent line in any case replaces the client's own.
      {"user-agent: X", "user-agent: X\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                        "Content-Type: application/x-www-form-urlencoded", false, nullptr},
      {"Referer: r\r\nUser-Agent: Foo", "Referer: r\r\nUser-Agent: Foo\r\nAccept: */*\r\n"
                                        "Accept-Language: zh-cn\r\nContent-Type: "
                                        "application/x-www-form-urlencoded", false, nullptr},
      {"Accept: text/html\r\nAccept-Language: en\r\nContent-Type: text/plain",
       "Accept: text/html\r\nAccept-Language: en\r\nContent-Type: text/plain", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    RawServer server(Hello);
    Text headers = c.given;
    HttpRequest(AsText(server.Url("/p")), 0, Text(), nullptr, nullptr, &headers);
    EXPECT_EQ(headers, Text(c.block));
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string block = OnWinInet() && c.sentByWinInet ? c.sentByWinInet : c.block;
    EXPECT_EQ(server.Requests()[0].HeaderLines(),
              "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                  (c.defaultAgentLine ? std::string(kAgentLine) + "\r\n" : "") + block);
  }
}

TEST(RequestTest, AgentComesFromTheCallersUserAgentLine) {
  struct Case {
    const char* headers;
    const char* agent;
  };
  const Case cases[] = {
      {"", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
      {"Referer: r", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
      {"User-Agent:  Foo/1 \r\nReferer: r", "Foo/1"},
      // Found in any case, but cut out case-sensitively: the value after the first ":".
      {"user-agent: X", "X"},
      // The last line has no "\r\n" after it: everything after the block's first ":".
      {"Referer: r\r\nUser-Agent: Foo", "r\r\nUser-Agent: Foo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(RequestAgent(c.headers), Text(c.agent));
  }
}

TEST(RequestTest, VerbSwitchesPortAndProxyFollowTheParameters) {
  const Text empty = "";
  const Text proxy = "p:8";
  const Text portless = "p";
  struct Case {
    const char* address;
    int method;
    bool cookies;
    bool noRedirect;
    const Text* proxy;
    const char* verb;
    bool secure;
    int port;
    bool viaProxy;
    const char* proxyHost;
    int proxyPort;
  };
  const Case cases[] = {
      {"http://w.x/", 0, false, false, nullptr, "GET", false, 80, false, "", 0},
      {"HTTPS://w.x/", 1, false, false, nullptr, "POST", true, 443, false, "", 0},
      {"https://w.x:8443/", 2, true, true, nullptr, "GET", true, 8443, false, "", 0},
      {"http://w.x/", 7, true, false, &proxy, "GET", false, 80, true, "p", 8},
      {"https://w.x/", 0, false, false, &portless, "GET", true, 443, true, "p", 0},
      // A present but empty proxy still selects proxy access.
      {"http://w.x/", 0, false, false, &empty, "GET", false, 80, true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " method " + std::to_string(c.method));
    const Text cookies = "";
    const TransportRequest r =
        BuildTransportRequest(c.address, c.method, "x=1", c.cookies ? &cookies : nullptr, Text(),
                              c.noRedirect, Bytes(), c.proxy, nullptr);
    EXPECT_EQ(r.verb, Text(c.verb));
    EXPECT_EQ(r.secure, c.secure);
    EXPECT_EQ(r.allowRedirectToHttps, !c.secure);
    EXPECT_TRUE(r.reload);
    EXPECT_TRUE(r.keepCacheFile);
    EXPECT_EQ(r.useCookieStore, !c.cookies);
    EXPECT_EQ(r.followRedirects, !c.noRedirect);
    EXPECT_EQ(r.port, c.port);
    EXPECT_EQ(r.host, Text("w.x"));
    EXPECT_EQ(r.viaProxy, c.viaProxy);
    EXPECT_EQ(r.proxyHost, Text(c.proxyHost));
    EXPECT_EQ(r.proxyPort, c.proxyPort);
    EXPECT_FALSE(r.proxyHost.IsAbsent() && c.viaProxy);
    EXPECT_EQ(r.sendBody, c.method != 0);
  }
}

TEST(RequestTest, ProxyTextSplitsIntoHostAndPortWithoutLosingABit) {
  struct Case {
    const char* proxy;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"p:8", "p", 8},         {"127.0.0.1:65535", "127.0.0.1", 65535},
      {"p", "p", 0},           {"", "", 0},
      {"p:", "p:", 0},         {"p:0", "p:0", 0},
      {"p:65536", "p:65536", 0}, {"a:b", "a:b", 0},
      {"[::1]:3128", "[::1]", 3128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    Text host;
    int port = -1;
    SplitProxy(c.proxy, &host, &port);
    EXPECT_EQ(host, Text(c.host));
    EXPECT_EQ(port, c.port);
  }
}

TEST(RequestTest, BodyGoesWithEveryMethodButZero) {
  RawServer server(Hello);
  Bytes postBytes;
  HttpRequest(AsText(server.Url("/post")), 1, "x=1", nullptr, nullptr, nullptr, nullptr, false,
              &postBytes);
  // postBytes came in empty, so it takes the text's bytes.
  EXPECT_EQ(postBytes, Bytes("x=1"));
  Bytes given("raw\0bytes");
  given = Bytes(std::string_view("raw\0bytes", 9));
  HttpRequest(AsText(server.Url("/get-with-body")), 2, "ignored", nullptr, nullptr, nullptr, nullptr,
              false, &given);
  Bytes untouched("keep");
  HttpRequest(AsText(server.Url("/plain")), 0, "x=1", nullptr, nullptr, nullptr, nullptr, false,
              &untouched);
  EXPECT_EQ(untouched, Bytes("keep"));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].RequestLine(), "POST /post HTTP/1.1");
  EXPECT_EQ(requests[0].body, "x=1");
  EXPECT_EQ(requests[0].Header("Content-Length"), "3");
  EXPECT_EQ(requests[1].RequestLine(), "GET /get-with-body HTTP/1.1");
  EXPECT_EQ(requests[1].body, std::string("raw\0bytes", 9));
  EXPECT_EQ(requests[2].RequestLine(), "GET /plain HTTP/1.1");
  EXPECT_EQ(requests[2].body, "");
  EXPECT_EQ(requests[2].Header("Content-Length"), "");
  for (const Recorded& r : requests) {
    EXPECT_EQ(r.Header("Expect"), "");
    EXPECT_EQ(LinesWithoutLength(r), "Host: 127.0.0.1:" + std::to_string(server.port()) +
                                         "\r\n" + kAgentLine + "\r\n" + kDefaultBlock);
  }
}

TEST(RequestTest, CookiesAreSentAndMergedWithTheOnesTheServerSets) {
  HttpServer server([](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "b=3; Path=/jar");
    response.set_header("Set-Cookie", "c=4");
    Respond(200, "ok", "text/plain", &response);
  });
  Text cookies = "a=1; b=2";
  Text returned;
  HttpRequest(AsText(server.Url("/jar/1")), 0, Text(), &cookies, &returned);
  EXPECT_EQ(cookies, Text("b=3; c=4; a=1"));
  EXPECT_EQ(returned, Text("b=3;c=4"));

  // Present but empty: no Cookie line, yet the merge still fills it.
  Text none = "";
  HttpRequest(AsText(server.Url("/jar/2")), 0, Text(), &none);
  EXPECT_EQ(none, Text("b=3; c=4"));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Cookie"), "a=1; b=2");
  // WinInet's own store is off while cookies are given, so c=4 is not sent back.
  EXPECT_EQ(requests[1].headers.count("Cookie"), 0u);
}

TEST(RequestTest, SetCookieLinesInAnyCaseAreCollected) {
  HttpServer server([](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "a=1; path=/jar");
    response.set_header("set-cookie", "b=2");
    response.set_header("SET-COOKIE", "c=3; HttpOnly");
    Respond(200, "ok", "text/plain", &response);
  });
  Text returnedCookies;
  Text returnedHeaders;
  HttpRequest(AsText(server.Url("/jar/mixed")), 0, Text(), nullptr, &returnedCookies, nullptr,
              &returnedHeaders);
  EXPECT_EQ(returnedCookies, Text("a=1; b=2; c=3"));
  const std::string raw = returnedHeaders.Str();
  EXPECT_NE(raw.find("\r\nSet-Cookie: a=1; path=/jar\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\r\nSet-Cookie: b=2\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\r\nSet-Cookie: c=3; HttpOnly\r\n"), std::string::npos) << raw;

  EXPECT_EQ(CollectSetCookies("HTTP/1.1 200 OK\r\nX: y\r\n\r\n"), Text(""));
  // A name without a ":" after it contributes an empty entry.
  EXPECT_EQ(CollectSetCookies("X-Set-Cookie-Note; y\r\nSet-Cookie: a=1"), Text("; a=1"));
}

TEST(RequestTest, RedirectsAreFollowedUnlessSwitchedOff) {
  HttpServer server(Redirects);
  Text headers;
  EXPECT_EQ(HttpRequest(AsText(server.Url("/moved")), 0, Text(), nullptr, nullptr, nullptr, &headers),
            Bytes("final"));
  EXPECT_EQ(TextLeft(headers, 15), Text("HTTP/1.1 200 OK"));
  EXPECT_NE(headers.Str().find("X-Final: yes\r\n"), std::string::npos);

  EXPECT_EQ(HttpRequest(AsText(server.Url("/moved")), 0, Text(), nullptr, nullptr, nullptr, &headers,
                        true),
            Bytes("moved"));
  EXPECT_EQ(TextLeft(headers, 18), Text("HTTP/1.1 302 Found"));
  EXPECT_NE(headers.Str().find("Location: /final\r\n"), std::string::npos);
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(RequestTest, RedirectLoopEnds) {
  std::atomic<int> count{0};
  // Ends the loop itself after 40 answers, so that a client without a limit cannot hang.
  HttpServer server([&count](const httplib::Request&, httplib::Response& response) {
    const int n = ++count;
    if (n > 40) return Respond(200, "escaped", "text/plain", &response);
    response.set_redirect("/loop" + std::to_string(n));
  });
  Text headers;
  const Bytes body =
      HttpRequest(AsText(server.Url("/loop")), 0, Text(), nullptr, nullptr, nullptr, &headers);
  // Both clients give up after 10 redirects, keeping the last answer's headers.
  EXPECT_EQ(count.load(), 11);
  EXPECT_EQ(body, Bytes());
  EXPECT_EQ(TextLeft(headers, 18), Text("HTTP/1.1 302 Found"));
}

// Whatever a caller's retries decide, the page is the last answer's body, an error
// page too, and the report beside it says what that answer was.
TEST(FetchPageTextTest, RetriesKeepTheLastAnswersBodyWhateverItsStatus) {
  std::atomic<int> count{0};
  HttpServer server([&count](const httplib::Request&, httplib::Response& response) {
    if (++count == 1) return Respond(503, "busy", "text/plain", &response);
    Respond(404, "gone", "text/plain", &response);
  });
  std::vector<int> statuses;
  PageFetchOptions options;
  options.again = [&statuses](const RequestReport& report, int retries) {
    statuses.push_back(report.status);
    return IsWorthRetrying(report.Kind()) && retries < 5;
  };
  RequestReport report;
  EXPECT_EQ(FetchPageText(AsText(server.Url("/p")), options, &report), Text("gone"));
  EXPECT_EQ(statuses, (std::vector<int>{503, 404}));  // a 404 is not asked again
  EXPECT_EQ(report.status, 404);
  EXPECT_FALSE(report.Failed());
  EXPECT_TRUE(report.FailedOrErrorStatus());
  EXPECT_EQ(report.Kind(), FailureKind::kClientError);
  // Without options: one request, the error page as it came.
  EXPECT_EQ(FetchPageText(AsText(server.Url("/p"))), Text("gone"));
  EXPECT_EQ(count.load(), 3);
}

// The one vocabulary: every transport number names one kind, and the kind gives it back.
TEST(FailureTableTest, NumbersAndKindsNameEachOther) {
  for (const FailureEntry& entry : kFailureTable) {
    SCOPED_TRACE(entry.phrase);
    EXPECT_EQ(&FailureEntryOf(entry.kind), &entry);  // each kind once
    const bool byStatus = entry.kind == FailureKind::kClientError ||
                          entry.kind == FailureKind::kServerError;
    if (!byStatus) {
      EXPECT_EQ(FailureKindOfExitCode(entry.exitCode), entry.kind);
    }
  }
  EXPECT_EQ(FailureKindOfExitCode(22), FailureKind::kOther);  // no transport reports it
  EXPECT_EQ(FailureKindOfExitCode(77), FailureKind::kOther);
  RequestReport report;
  EXPECT_EQ(report.Kind(), FailureKind::kNone);
  report.status = 502;
  EXPECT_EQ(report.Kind(), FailureKind::kServerError);
  report.exitCode = 56;  // a failure outranks the status of what arrived before it
  EXPECT_EQ(report.Kind(), FailureKind::kBrokeOff);
}

TEST(RequestTest, BodiesAreReadToTheirEnd) {
  RawServer server([](const Recorded& r) {
    const std::string line = r.RequestLine();
    if (line == "GET /chunked HTTP/1.1") {
      return Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                    "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    }
    if (line == "GET /short HTTP/1.1") {
      return Answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n"
                    "only ten!!");
    }
    if (line == "GET /zero HTTP/1.1") {
      return Answer(HttpResponse("200 OK", "", std::string("ab\0cd", 5)));
    }
    // Larger than a read piece and without a length: ends when the server closes.
    return Answer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'z'));
  });
  EXPECT_EQ(HttpRequest(AsText(server.Url("/chunked"))), Bytes("hello world"));
  Text headers;
  EXPECT_EQ(HttpRequest(AsText(server.Url("/short")), 0, Text(), nullptr, nullptr, nullptr, &headers),
            Bytes("only ten!!"));
  EXPECT_EQ(TextLeft(headers, 15), Text("HTTP/1.1 200 OK"));
  EXPECT_EQ(HttpRequest(AsText(server.Url("/unsized"))), Bytes(std::string(5000, 'z')));
  EXPECT_EQ(HttpRequest(AsText(server.Url("/zero"))), Bytes(std::string_view("ab\0cd", 5)));
  // The page text stops at the first zero byte.
  EXPECT_EQ(FetchPageText(AsText(server.Url("/zero"))), Text("ab"));
}

// A response whose raw headers (status line to the empty line) are `size` bytes long,
// with a Set-Cookie line among them.
std::string ResponseWithHeadersOf(size_t size) {
  std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: big=1\r\nContent-Length: 2\r\n";
  while (head.size() + 100 + 2 < size) head += "X-Pad: " + std::string(91, 'p') + "\r\n";
  head += "X-Last: " + std::string(size - head.size() - 2 - 10, 'q') + "\r\n\r\n";
  return head + "ok";
}

TEST(RequestTest, HeadersThatDoNotFitTheBufferLeaveBlanks) {
  RawServer server([](const Recorded& r) {
    const std::string line = r.RequestLine();
    const size_t size = std::stoul(line.substr(5, line.find(' ', 5) - 5));
    return Answer(ResponseWithHeadersOf(size));
  });
  // With its zero byte, a header text of 4999 bytes is the most that fits 5000 bytes.
  Text headers;
  Text cookies;
  EXPECT_EQ(HttpRequest(AsText(server.Url("/4999")), 0, Text(), nullptr, &cookies, nullptr, &headers),
            Bytes("ok"));
  EXPECT_EQ(headers.Length(), 4999);
  EXPECT_EQ(cookies, Text("big=1"));
  for (const char* path : {"/5000", "/9000"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(HttpRequest(AsText(server.Url(path)), 0, Text(), nullptr, &cookies, nullptr, &headers),
              Bytes("ok"));
    EXPECT_EQ(headers, Text(std::string(5000, ' ')));
    EXPECT_EQ(cookies, Text(""));
  }
}

TEST(RequestTest, ServerThatNeverAnswersEndsTheRequest) {
  // The client ends a stalled transfer itself (here after 1 s instead of 30 s).
  RequestSettings settings;
  settings.lowSpeedSeconds = 1;
  RawServer server([](const Recorded&) { return Reply{Reply::Kind::kNeverAnswer, "", 60000}; });
  Text headers;
  EXPECT_EQ(HttpRequest(AsText(server.Url("/")), 0, Text(), nullptr, nullptr, nullptr, &headers, false,
                        nullptr, nullptr, nullptr, nullptr, &settings),
            Bytes());
  EXPECT_EQ(headers.Str().find("HTTP/"), std::string::npos);
}

TEST(RequestTest, RefusedConnectionGivesNothingButTheSentBlock) {
  const int port = test_servers::ClosedLoopbackPort();
  Text headers = "Referer: r";
  Text returned;
  Text cookies = "a=1";
  Text set = "stale";
  const Bytes body = HttpRequest(AsText("http://127.0.0.1:" + std::to_string(port) + "/"), 0, Text(),
                                 &cookies, &set, &headers, &returned);
  EXPECT_EQ(body, Bytes());
  EXPECT_EQ(headers, Text(std::string("Referer: r\r\n") + kDefaultBlock + "\r\nCookie: a=1"));
  EXPECT_EQ(returned.Str().find("HTTP/"), std::string::npos);
  EXPECT_EQ(set, Text(""));
  EXPECT_EQ(cookies, Text("a=1"));
}

TEST(RequestTest, RequestThatCannotBeSetUpChangesNoParameter) {
  // WinInet refuses an empty server name before anything else happens.
  Text headers = "X: 1";
  Text returned = "before";
  Text cookies = "a = 1";
  Text set = "before";
  Bytes postBytes;
  EXPECT_EQ(HttpRequest("http:///path", 1, "x=1", &cookies, &set, &headers, &returned, false,
                        &postBytes),
            Bytes());
  EXPECT_EQ(headers, Text("X: 1"));
  EXPECT_EQ(returned, Text("before"));
  EXPECT_EQ(cookies, Text("a = 1"));
  EXPECT_EQ(set, Text("before"));
  EXPECT_TRUE(postBytes.IsAbsent());
}

TEST(RequestTest, ProxyReceivesTheFullAddress) {
  RawServer proxyServer(Hello);
  const Text proxy = AsText("127.0.0.1:" + std::to_string(proxyServer.port()));
  EXPECT_EQ(HttpRequest("http://w.example/p?q", 0, Text(), nullptr, nullptr, nullptr, nullptr,
                        false, nullptr, &proxy),
            Bytes("hello"));
  ASSERT_EQ(proxyServer.Requests().size(), 1u);
  const Recorded r = proxyServer.Requests()[0];
  // WinInet names the port even when it is the default one.
  EXPECT_EQ(r.RequestLine(), OnWinInet() ? "GET http://w.example:80/p?q HTTP/1.1"
                                         : "GET http://w.example/p?q HTTP/1.1");
  EXPECT_EQ(r.HeaderLines(),
            std::string("Host: w.example\r\n") + kAgentLine + "\r\n" + kDefaultBlock);

  // An empty proxy makes the list "http=", which names no server: both clients go direct.
  HttpServer direct(SaysHello);
  const Text empty = "";
  EXPECT_EQ(HttpRequest(AsText(direct.Url("/direct")), 0, Text(), nullptr, nullptr, nullptr, nullptr,
                        false, nullptr, &empty),
            Bytes("hello"));
}

TEST(RequestTest, ConnectToKeepsTheAddressesHost) {
  RawServer server(Hello);
  const ConnectTo route{"127.0.0.1", server.port()};
  EXPECT_EQ(FetchPageText("http://w.example/song/1.html", &route), Text("hello"));
  EXPECT_EQ(HttpRequest("http://W.Example:8080/x", 0, Text(), nullptr, nullptr, nullptr, nullptr,
                        false, nullptr, nullptr, &route),
            Bytes("hello"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].RequestLine(), "GET /song/1.html HTTP/1.1");
  EXPECT_EQ(requests[0].HeaderLines(),
            std::string("Host: w.example\r\n") + kAgentLine + "\r\n" + kDefaultBlock);
  EXPECT_EQ(requests[1].Header("Host"), "w.example:8080");
}

// Every hop of a redirect goes the same way on both systems: routed, with the caller's
// cookies, and its Host line naming the host asked (http_connect_to_test.cpp has hops to
// other hosts and ports).
TEST(RequestTest, RedirectsKeepTheRouteAndTheCookies) {
  HttpServer server([](const httplib::Request& r, httplib::Response& response) {
    if (r.target == "/near") return response.set_redirect("far");
    if (r.target == "/far") return response.set_redirect("http://W.example/last#part", 301);
    Respond(200, "done", "text/plain", &response);
  });
  const ConnectTo route{"127.0.0.1", server.port()};
  Text cookies = "a=1";
  RequestReport report;
  EXPECT_EQ(HttpRequest("http://w.example/near", 0, Text(), &cookies, nullptr, nullptr, nullptr,
                        false, nullptr, nullptr, &route, &report),
            Bytes("done"));
  EXPECT_FALSE(report.Failed()) << report.message;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const char* lines[] = {"GET /near HTTP/1.1", "GET /far HTTP/1.1", "GET /last HTTP/1.1"};
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(requests[i].RequestLine(), lines[i]);
    EXPECT_EQ(requests[i].Header("Host"), "w.example");
    EXPECT_EQ(requests[i].Header("Cookie"), "a=1");
  }
}

TEST(RequestTest, HttpsWithAnUntrustedCertificateGivesNothing) {
  test_servers::TlsServer server;
  if (!server.started()) GTEST_SKIP() << "openssl s_server could not be started";
  Text headers;
  const Bytes body = HttpRequest(AsText("https://127.0.0.1:" + std::to_string(server.port()) + "/"),
                                 0, Text(), nullptr, nullptr, nullptr, &headers);
  EXPECT_EQ(body, Bytes());
  EXPECT_EQ(headers.Str().find("HTTP/"), std::string::npos);
}

TEST(RequestTest, HttpsWithATrustedCertificateWorks) {
  // Shows that the server above really speaks TLS; only libcurl can be told to trust it.
  if (OnWinInet()) GTEST_SKIP() << "WinInet trusts the system's store only";
  test_servers::TlsServer server;
  if (!server.started()) GTEST_SKIP() << "openssl s_server could not be started";
  TrustCertificateForTesting(test_servers::TlsServer::CertificatePath());
  Text headers;
  const Bytes body = HttpRequest(AsText("https://127.0.0.1:" + std::to_string(server.port()) + "/"),
                                 0, Text(), nullptr, nullptr, nullptr, &headers);
  TrustCertificateForTesting("");
  EXPECT_NE(body.Str().find("s_server"), std::string::npos) << body.Str().substr(0, 200);
  EXPECT_EQ(TextLeft(headers, 15), Text("HTTP/1.0 200 ok"));
}

TEST(RequestTest, BodyIsCutAt64MiB) {
  const std::string big(kMaxBodyBytes + 3000, 'b');
  HttpServer server([&big](const httplib::Request&, httplib::Response& response) {
    Respond(200, big, "application/octet-stream", &response);
  });
  const Bytes body = HttpRequest(AsText(server.Url("/big")));
  EXPECT_EQ(static_cast<size_t>(body.Length()), kMaxBodyBytes);
}

}  // namespace
}  // namespace lumivo

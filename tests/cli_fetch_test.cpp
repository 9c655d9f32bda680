// lumivo-cli fetch run as a child process (natively, or lumivo-cli.exe under Wine) against
// a recording loopback server: the bytes that arrive, the bytes printed, the usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_process.h"
#include "http/transport.h"
#include "servers/expected_request.h"
#include "servers/raw_server.h"
#include "text/gbk_literal.h"

namespace lumivo {
namespace {

using namespace lumivo::literals;
using test_servers::Arrived;
using test_servers::HttpResponse;
using test_servers::HttpServer;
using test_servers::ProcessResult;
using test_servers::RawServer;
using test_servers::Recorded;
using test_servers::Reply;
using test_servers::Answer;
using test_servers::Hello;
using test_servers::Redirects;
using test_servers::SaysHello;
using test_servers::OnWinInet;
using test_servers::kAgentLine;
using test_servers::kDefaultBlock;

ProcessResult Cli(const std::vector<std::string>& arguments) {
  return test_servers::RunProcess(LUMIVO_CLI, arguments);
}

ProcessResult Fetch(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "fetch");
  return Cli(arguments);
}

// Standard error is text: the Windows C runtime ends its lines with "\r\n".
std::string ErrorLines(const ProcessResult& result) {
  std::string lines;
  for (size_t i = 0; i < result.err.size(); ++i) {
    if (result.err.compare(i, 2, "\r\n") != 0) lines += result.err[i];
  }
  return lines;
}

std::string Args(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& a : arguments) joined += "[" + a + "] ";
  return joined;
}

// The lines after Host of a request with a body: each client places Content-Length in its
// own spot, libcurl after the caller's lines, WinInet right after Host.
std::string WithLength(const std::string& lines, size_t length) {
  const std::string line = "Content-Length: " + std::to_string(length);
  return OnWinInet() ? line + "\r\n" + lines : lines + "\r\n" + line;
}

TEST(CliFetchTest, RequestArrivesAsTheOptionsSay) {
  const std::string defaults = std::string(kAgentLine) + "\r\n" + kDefaultBlock;
  const std::string chinese = std::string("X-Name: ") + "青石巷"_gbk;
  struct Case {
    std::vector<std::string> options;  // before the address
    const char* path;
    const char* requestLine;
    std::string lines;         // after the Host line, as libcurl sends them
    std::string winInetLines;  // where WinInet sends something else; empty: the same
    std::string body;
  };
  const Case cases[] = {
      {{}, "/a/B?q=1", "GET /a/B?q=1 HTTP/1.1", defaults, "", ""},
      // The searches for the default lines are case-sensitive: "accept:" does not count.
      // WinInet treats names without regard to case and keeps only the later line.
      {{"-H", "Referer: r", "-H", "accept: text/html"}, "/h", "GET /h HTTP/1.1",
       std::string(kAgentLine) + "\r\nReferer: r\r\naccept: text/html\r\n" + kDefaultBlock,
       std::string(kAgentLine) + "\r\nReferer: r\r\n" + kDefaultBlock, ""},
      // A User-Agent line in any case stands in for the default agent line.
      {{"-H", "user-agent: X/1", "-H", "Referer: r"}, "/u", "GET /u HTTP/1.1",
       std::string("user-agent: X/1\r\nReferer: r\r\n") + kDefaultBlock, "", ""},
      {{"-H", "User-Agent: Foo/2"}, "/U", "GET /U HTTP/1.1",
       std::string("User-Agent: Foo/2\r\n") + kDefaultBlock, "", ""},
      // Present but empty: no Cookie line.
      {{"--cookies", ""}, "/c0", "GET /c0 HTTP/1.1", defaults, "", ""},
      {{"--cookies", "a=1; b=2"}, "/c2", "GET /c2 HTTP/1.1", defaults + "\r\nCookie: a=1; b=2",
       "", ""},
      {{"--method", "1", "--data", "x=1&y=2"}, "/post", "POST /post HTTP/1.1",
       WithLength(defaults, 7), "", "x=1&y=2"},
      // Every method but 0 sends the body, and only 1 is a POST.
      {{"--method", "2", "--data", "x=1"}, "/m2", "GET /m2 HTTP/1.1", WithLength(defaults, 3), "",
       "x=1"},
      {{"--data", "x=1"}, "/m0", "GET /m0 HTTP/1.1", defaults, "", ""},
      // Texts from the command line are UTF-8 and go out as GBK.
      {{"-H", "X-Name: 青石巷"}, "/gbk", "GET /gbk HTTP/1.1",
       std::string(kAgentLine) + "\r\n" + chinese + "\r\n" + kDefaultBlock, "", ""},
      {{"--method", "1", "--data", "名=青石巷"}, "/gbk-post", "POST /gbk-post HTTP/1.1",
       WithLength(defaults, 9), "", "名=青石巷"_gbk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Args(c.options));
    RawServer server(Hello);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(server.Url(c.path));
    const ProcessResult result = Fetch(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "hello");
    EXPECT_EQ(result.err, "");
    const std::vector<Recorded> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].RequestLine(), c.requestLine);
    const std::string& lines = OnWinInet() && !c.winInetLines.empty() ? c.winInetLines : c.lines;
    EXPECT_EQ(requests[0].HeaderLines(),
              "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" + lines);
    EXPECT_EQ(requests[0].body, c.body);
  }
}

TEST(CliFetchTest, ConnectToKeepsTheAddressesHostAndPath) {
  RawServer server(Hello);
  const std::string route = "127.0.0.1:" + std::to_string(server.port());
  const ProcessResult plain = Fetch({"--connect-to", route, "http://w.example/song/1.html"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "hello");
  const ProcessResult ported =
      Fetch({"--cookies", "a=1", "--connect-to", route, "http://W.Example:8080/x?y=1"});
  EXPECT_EQ(ported.out, "hello");
  const std::vector<Recorded> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].RequestLine(), "GET /song/1.html HTTP/1.1");
  EXPECT_EQ(requests[0].HeaderLines(),
            std::string("Host: w.example\r\n") + kAgentLine + "\r\n" + kDefaultBlock);
  EXPECT_EQ(requests[1].RequestLine(), "GET /x?y=1 HTTP/1.1");
  EXPECT_EQ(requests[1].HeaderLines(), std::string("Host: w.example:8080\r\n") + kAgentLine +
                                           "\r\n" + kDefaultBlock + "\r\nCookie: a=1");
}

TEST(CliFetchTest, AddressGoesOutAsGbk) {
  RawServer server(Hello);
  EXPECT_EQ(Fetch({server.Url("/歌/青石巷?q=巷")}).out, "hello");
  ASSERT_EQ(server.Requests().size(), 1u);
  // WinInet sends the path's bytes raw; libcurl escapes those of 0x80 and above.
  EXPECT_EQ(server.Requests()[0].RequestLine(),
            OnWinInet() ? std::string("GET /") + "歌/青石巷?q=巷"_gbk + " HTTP/1.1"
                        : std::string("GET /%b8%e8/%c7%e0%ca%af%cf%ef?q=%cf%ef HTTP/1.1"));
}

TEST(CliFetchTest, ProxyReceivesTheFullAddress) {
  RawServer proxy(Hello);
  const ProcessResult result =
      Fetch({"--proxy", "127.0.0.1:" + std::to_string(proxy.port()), "http://w.example/p?q"});
  EXPECT_EQ(result.out, "hello");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // WinInet names the port even when it is the default one.
  EXPECT_EQ(proxy.Requests()[0].RequestLine(), OnWinInet() ? "GET http://w.example:80/p?q HTTP/1.1"
                                                           : "GET http://w.example/p?q HTTP/1.1");
  EXPECT_EQ(proxy.Requests()[0].HeaderLines(),
            std::string("Host: w.example\r\n") + kAgentLine + "\r\n" + kDefaultBlock);

  // An empty proxy makes the list "http=", which names no server: the request goes direct.
  HttpServer direct(SaysHello);
  EXPECT_EQ(Fetch({"--proxy", "", direct.Url("/direct")}).out, "hello");
  ASSERT_EQ(direct.Requests().size(), 1u);
  EXPECT_EQ(direct.Requests()[0].RequestLine(), "GET /direct HTTP/1.1");
}

TEST(CliFetchTest, RedirectsAreFollowedUnlessSwitchedOff) {
  HttpServer server(Redirects);
  const ProcessResult stay = Fetch({"--no-redirect", "-i", server.Url("/moved")});
  EXPECT_EQ(stay.status, 0);
  EXPECT_EQ(stay.out.rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << stay.out;
  EXPECT_NE(stay.out.find("\r\nLocation: /final\r\n"), std::string::npos) << stay.out;
  EXPECT_EQ(stay.out.substr(stay.out.find("\r\n\r\n")), "\r\n\r\nmoved") << stay.out;
  ASSERT_EQ(server.Requests().size(), 1u);

  const ProcessResult follow = Fetch({server.Url("/moved")});
  EXPECT_EQ(follow.out, "final");
  const std::vector<Arrived> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].RequestLine(), "GET /final HTTP/1.1");
}

TEST(CliFetchTest, BodyIsPrintedByteForByte) {
  std::string large;
  for (int i = 0; i < 200000; ++i) large += static_cast<char>(i * 7 % 256);
  const std::string bodies[] = {
      "",
      // A zero byte does not end the output; "\n" stays one byte and Ctrl-Z ends nothing,
      // on Windows as well.
      std::string("a\0b\x80\xff\r\n\n\x1a z\0", 12),
      large,
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.size());
    RawServer server([&body](const Recorded&) { return Answer(HttpResponse("200 OK", "", body)); });
    const ProcessResult result = Fetch({server.Url("/b")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == body) << "printed " << result.out.size() << " bytes";
    // -i puts the raw headers, as they arrived, in front.
    const ProcessResult included = Fetch({"--include", server.Url("/b")});
    EXPECT_TRUE(included.out == HttpResponse("200 OK", "", body))
        << included.out.substr(0, 200);
  }
}

TEST(CliFetchTest, FailedRequestSaysWhatFailedAndExitsWithCurlsNumber) {
  RawServer server([](const Recorded& r) {
    const std::string line = r.RequestLine();
    if (line == "GET /short HTTP/1.1") {
      return Answer("HTTP/1.1 200 OK\r\nContent-Length: 8000\r\nConnection: close\r\n\r\n" +
                    std::string(3000, 's'));
    }
    if (line == "GET /slow HTTP/1.1") {
      Reply reply{Reply::Kind::kTrickle, "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n"};
      reply.trickle = std::string(40, 't');
      reply.intervalMillis = 250;
      return reply;
    }
    if (line == "GET /missing HTTP/1.1") return Answer(HttpResponse("404 Not Found", "", "gone"));
    return Answer(HttpResponse("302 Found", "Location: /again" + std::to_string(r.connection), ""));
  });
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(test_servers::ClosedLoopbackPort()) + "/";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    size_t outBytes;
    const char* error;  // the start of the one line on standard error; "" for none
  };
  const Case cases[] = {
      {{refused}, 7, 0, "lumivo-cli: cannot connect: "},
      // -i prints no headers when none arrived.
      {{"-i", refused}, 7, 0, "lumivo-cli: cannot connect: "},
      {{"http://no-such-host.invalid/"}, 6, 0, "lumivo-cli: cannot resolve the host: "},
      // What arrived is printed before the failure is reported.
      {{server.Url("/short")}, 18, 3000, "lumivo-cli: the body ended early: "},
      {{"--max-time", "1", server.Url("/slow")}, 28, 0, "lumivo-cli: timed out"},
      {{server.Url("/loop")}, 47, 0, "lumivo-cli: too many redirects: "},
      // An error status is an answer, unless --fail says otherwise.
      {{server.Url("/missing")}, 0, 4, ""},
      {{"--fail", server.Url("/missing")}, 22, 0, "lumivo-cli: the server answered with status 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Args(c.arguments));
    const ProcessResult result = Fetch(c.arguments);
    EXPECT_EQ(result.status, c.status);
    // The trickle's bytes that arrived in time are a matter of timing.
    if (c.status != 28) {
      EXPECT_EQ(result.out.size(), c.outBytes);
    }
    const std::string err = ErrorLines(result);
    EXPECT_EQ(err.substr(0, std::string(c.error).size()), c.error) << err;
    if (c.error[0] != '\0') {
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
    if (c.error[0] == '\0') {
      EXPECT_EQ(err, "");
    }
  }
}

TEST(CliFetchTest, SentBlockAndCookiesGoToStandardError) {
  HttpServer server([](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "b=3; Path=/");
    response.set_header("set-cookie", "c=4");
    test_servers::Respond(200, "body", "text/plain", &response);
  });
  const ProcessResult sent = Fetch({"--show-sent", "-H", "X-Name: 青石巷", server.Url("/s")});
  EXPECT_EQ(sent.out, "body");
  // Shown as UTF-8, one line of the block per line.
  EXPECT_EQ(ErrorLines(sent),
            "Sent headers:\nX-Name: 青石巷\nAccept: */*\nAccept-Language: zh-cn\n"
            "Content-Type: application/x-www-form-urlencoded\n");

  struct Case {
    std::vector<std::string> options;
    const char* err;
  };
  const Case cases[] = {
      {{}, "Returned cookies: b=3; c=4\n"},
      // With cookies given, the merge leaves the server's entries without blanks and
      // puts them first.
      {{"--cookies", "a=1; b=2"}, "Returned cookies: b=3;c=4\nMerged cookies: b=3; c=4; a=1\n"},
      {{"--cookies", ""}, "Returned cookies: b=3;c=4\nMerged cookies: b=3; c=4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Args(c.options));
    std::vector<std::string> arguments = c.options;
    arguments.push_back("--show-cookies");
    arguments.push_back(server.Url("/c"));
    const ProcessResult result = Fetch(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "body");
    EXPECT_EQ(ErrorLines(result), c.err);
  }
}

TEST(CliFetchTest, UsageErrorsExitWithTwoAndOneLine) {
  HttpServer server(SaysHello);
  const std::string url = server.Url("/never");
  const std::vector<std::string> cases[] = {
      {"fetch", "--bogus", url},
      {"fetch"},
      {"fetch", "--show-sent"},
      {"fetch", url, url},
      {"fetch", url, "--data"},
      {"fetch", "--method", "abc", url},
      {"fetch", "--method", "1.5", url},
      {"fetch", "--method", "", url},
      {"fetch", "--connect-to", "nohost", url},
      {"fetch", "--connect-to", "127.0.0.1:0", url},
      {"fetch", "--connect-to", "127.0.0.1:65536", url},
      {"fetch", "--connect-to", "127.0.0.1:8x", url},
      {"fetch", "--connect-to", "127.0.0.1:", url},
      {"fetch", "--connect-to", ":80", url},
      {"fetch", "--connect-to", "[]:80", url},
      {"fetch", "--connect-to", "", url},
      {},
      {"frobnicate"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(Args(arguments));
    const ProcessResult result = Cli(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    const std::string err = ErrorLines(result);
    ASSERT_GT(err.size(), 1u);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
  EXPECT_EQ(server.Requests().size(), 0u);
}

TEST(CliFetchTest, HelpNamesEveryOption) {
  const ProcessResult help = Cli({"fetch", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option : {"URL", "--method N", "--data TEXT", "--cookies TEXT",
                             "-H,--header LINE", "--no-redirect", "--proxy HOST[:PORT]",
                             "-i,--include", "--show-sent", "--show-cookies",
                             "--connect-to HOST:PORT", "--fail", "--max-time SECONDS",
                             "  22  ", "  28  ", "  47  "}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const ProcessResult top = Cli({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("fetch"), std::string::npos);
}

}  // namespace
}  // namespace lumivo

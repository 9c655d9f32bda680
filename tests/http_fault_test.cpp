// Hostile and broken servers on 127.0.0.1 against the system's transport (libcurl
// natively, WinInet under Wine): each request ends, gives a defined result and says
// what went wrong. Short limits keep the table quick; an outer limit names a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/request.h"
#include "http/transport.h"
#include "hang_guard.h"
#include "http_printers.h"
#include "servers/expected_request.h"
#include "servers/raw_server.h"
#include "servers/sockets.h"
#include "servers/tls_server.h"

namespace lumivo {
namespace {

using test_servers::Answer;
using test_servers::HangGuard;
using test_servers::HttpResponse;
using test_servers::OnWinInet;
using test_servers::RawServer;
using test_servers::Recorded;
using test_servers::Reply;

constexpr size_t kHugeBody = std::size_t{80} * 1024 * 1024;

// The header block of the response with `size` bytes of headers.
std::string HugeHead(size_t size) {
  std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: big=1\r\nContent-Length: 2\r\n";
  while (head.size() < size) head += "X-Pad: " + std::string(91, 'p') + "\r\n";
  return head + "\r\n";
}

// Built once, before the first request: making 80 MiB on demand took longer than the
// client's 3 s low-speed limit on a loaded machine, before any byte was sent.
const std::string& HugeAnswer() {
  static const std::string answer =
      HttpResponse("200 OK", "Set-Cookie: h=1", std::string(kHugeBody, 'h'));
  return answer;
}

Reply Hostile(const Recorded& r) {
  const std::string line = r.RequestLine();
  auto is = [&line](const char* path) { return line == std::string("GET ") + path + " HTTP/1.1"; };
  if (is("/silent")) return Reply{Reply::Kind::kNeverAnswer, "", 30000};
  if (is("/trickle")) {
    Reply reply{Reply::Kind::kTrickle,
                "HTTP/1.1 200 OK\r\nSet-Cookie: t=1\r\nContent-Length: 12\r\n\r\n"};
    reply.trickle = "abcdefghijkl";
    reply.intervalMillis = 5000;
    return reply;
  }
  if (is("/short")) {
    return Answer("HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 8000\r\n"
                  "Connection: close\r\n\r\n" + std::string(3000, 's'));
  }
  if (is("/reset")) return Reply{Reply::Kind::kReset, "HTTP/1.1 200 OK\r\nSet-Cookie: r=1\r\nX-Cu"};
  if (is("/half-status")) return Reply{Reply::Kind::kReset, "HTTP/1.1 2"};
  if (is("/closed")) return Reply{Reply::Kind::kClose};
  if (is("/huge")) return Answer(HugeAnswer());
  if (is("/big-head")) return Answer(HugeHead(9000) + "ok");
  if (is("/to-file")) return Answer(HttpResponse("302 Found", "Location: file:///etc/passwd", "f"));
  if (is("/to-ftp")) return Answer(HttpResponse("302 Found", "Location: ftp://127.0.0.1/x", "f"));
  if (is("/to-far-port")) {  // this server's port plus 65536: 16 bits would lead back here
    const std::string host = r.Header("Host");
    const int port = std::stoi(host.substr(host.find(':') + 1));
    return Answer(HttpResponse(
        "302 Found", "Location: http://127.0.0.1:" + std::to_string(port + 65536) + "/far", "f"));
  }
  // Every other path redirects to the next one, without end.
  return Answer(HttpResponse("302 Found", "Location: /loop" + std::to_string(r.connection), "l"));
}

struct Outcome {
  Bytes body;
  Text headers;
  Text cookies;
  RequestReport report;
};

Outcome RequestWithShortLimits(const std::string& address) {
  RequestSettings settings;
  settings.timeLimitMillis = 60000;  // a backstop: 64 MiB in 1 KiB reads under Wine is slow
  settings.connectTimeLimitMillis = 3000;
  settings.lowSpeedSeconds = 3;  // above a busy machine's pauses, below the trickle's
  Outcome out;
  out.headers = "untouched";
  out.body = HttpRequest(Text(std::string_view(address)), 0, Text(), nullptr, &out.cookies,
                         nullptr, &out.headers, false, nullptr, nullptr, nullptr, &out.report,
                         &settings);
  return out;
}

// No request comes near this unless the transport lost its bounds (the backstop above
// ends any within 60 s), and no test near the test runner's own limit.
constexpr std::chrono::seconds kRequestLimit{70};
constexpr std::chrono::seconds kTestLimit{110};

TEST(FaultTest, EveryHostileServerGivesADefinedResultAndAReport) {
  HangGuard guard(kTestLimit);  // outlives the server, whose end it guards too
  RawServer server(Hostile);
  const std::string refused = "http://127.0.0.1:" + std::to_string(test_servers::ClosedLoopbackPort());
  const std::string farPort = "http://127.0.0.1:" + std::to_string(server.port() + 65536);
  struct Case {
    std::string address;
    size_t bodyBytes;     // the body's length
    const char* status;   // the start of the raw headers; "" when none arrived
    const char* cookies;
    RequestStep step;
    int exitCode;
    // Wine's WinInet takes a header block that a reset cut short for a whole one, and
    // nothing it reports tells the two apart.
    bool cutHeadersTakenByWinInet = false;
    // Nor does it tell a server that closed without a byte from one that broke off:
    // either may end the send or leave no status line, and both are "broke off".
    int exitCodeOnWinInet = -1;
  };
  const Case cases[] = {
      {server.Url("/silent"), 0, "", "", RequestStep::kReceive, 28},
      {server.Url("/trickle"), 0, "HTTP/1.1 200 OK", "t=1", RequestStep::kReceive, 28},
      {server.Url("/short"), 3000, "HTTP/1.1 200 OK", "s=1", RequestStep::kReceive, 18},
      {server.Url("/reset"), 0, "", "", RequestStep::kReceive, 56, true},
      // Half a status line, then a reset: nothing of an answer arrived.
      {server.Url("/half-status"), 0, "", "", RequestStep::kReceive, 56},
      // Closed without a byte: the server answered nothing.
      {server.Url("/closed"), 0, "", "", RequestStep::kReceive, 52, false, 56},
      {server.Url("/huge"), kMaxBodyBytes, "HTTP/1.1 200 OK", "h=1", RequestStep::kReceive, 63},
      // Headers too long for the buffer are no failure: the answer arrived.
      {server.Url("/big-head"), 2, "     ", "", RequestStep::kNone, 0},
      {server.Url("/loop"), 0, "HTTP/1.1 302 Found", "", RequestStep::kRedirect, 47},
      {server.Url("/to-file"), 0, "HTTP/1.1 302 Found", "", RequestStep::kRedirect, 1},
      {server.Url("/to-ftp"), 0, "HTTP/1.1 302 Found", "", RequestStep::kRedirect, 1},
      {server.Url("/to-far-port"), 0, "HTTP/1.1 302 Found", "", RequestStep::kRedirect, 3},
      {farPort + "/far", 0, "", "", RequestStep::kSetUp, 3},
      {refused + "/", 0, "", "", RequestStep::kConnect, 7},
      {"http://no-such-host.invalid/", 0, "", "", RequestStep::kResolve, 6},
  };
  HugeAnswer();
  for (const Case& given : cases) {
    SCOPED_TRACE(given.address);
    Case c = given;
    if (c.cutHeadersTakenByWinInet && OnWinInet()) {
      c.status = "HTTP/1.1 200 OK";
      c.cookies = "r=1";
      c.step = RequestStep::kNone;
      c.exitCode = 0;
    }
    if (c.exitCodeOnWinInet != -1 && OnWinInet()) c.exitCode = c.exitCodeOnWinInet;
    guard.Step(c.address, kRequestLimit);
    const Outcome out = RequestWithShortLimits(c.address);
    EXPECT_EQ(static_cast<size_t>(out.body.Length()), c.bodyBytes);
    EXPECT_EQ(out.headers.Str().substr(0, std::string(c.status).size()), c.status);
    if (c.status[0] == '\0') {
      EXPECT_EQ(out.headers.Str().find("HTTP/"), std::string::npos);
    }
    EXPECT_EQ(out.cookies, Text(c.cookies));
    EXPECT_EQ(out.report.step, c.step) << out.report.message;
    EXPECT_EQ(out.report.exitCode, c.exitCode) << out.report.message;
    EXPECT_EQ(out.report.message.empty(), c.exitCode == 0) << out.report.message;
  }
  for (const auto& request : server.Requests()) EXPECT_NE(request.RequestLine(), "GET /far HTTP/1.1");
  guard.Step("the hostile server's end", std::chrono::seconds(30));
}

TEST(FaultTest, UntrustedCertificateIsATlsFailure) {
  HangGuard guard(kTestLimit);
  test_servers::TlsServer server;
  if (!server.started()) GTEST_SKIP() << "openssl s_server could not be started";
  const std::string address = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  guard.Step(address, kRequestLimit);
  const Outcome out = RequestWithShortLimits(address);
  EXPECT_EQ(out.body, Bytes());
  EXPECT_EQ(out.headers.Str().find("HTTP/"), std::string::npos);
  EXPECT_EQ(out.report.step, RequestStep::kTls) << out.report.message;
  EXPECT_EQ(out.report.exitCode, 60) << out.report.message;
  EXPECT_EQ(out.report.status, 0);
}

}  // namespace
}  // namespace lumivo

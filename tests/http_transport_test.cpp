// The request settings beyond the window's needs (body sink, progress, time limits,
// connection reuse) and the report of what went wrong, against loopback servers through
// the system's transport: libcurl natively, WinInet under Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/redirect.h"
#include "http/request.h"
#include "http/transport.h"
#include "http_printers.h"
#include "servers/expected_request.h"
#include "servers/raw_server.h"

namespace lumivo {
namespace {

using test_servers::Answer;
using test_servers::HttpResponse;
using test_servers::HttpServer;
using test_servers::RawServer;
using test_servers::Recorded;
using test_servers::Reply;
using test_servers::Respond;
using Request = httplib::Request;
using Response = httplib::Response;

Text AsText(const std::string& s) { return Text(std::string_view(s)); }

// A GET of `address` with these settings; the report comes back through `report`.
Bytes Get(const std::string& address, const RequestSettings& settings, RequestReport* report,
          Text* returnedHeaders = nullptr) {
  return HttpRequest(AsText(address), 0, Text(), nullptr, nullptr, nullptr, returnedHeaders, false,
                     nullptr, nullptr, nullptr, report, &settings);
}

// A head that promises `length` bytes, then a "t" every `intervalMillis` until `server`
// stops.
void Trickle(const HttpServer& server, int length, int intervalMillis, Response& response) {
  response.set_content_provider(
      length, "text/plain",
      [&server, intervalMillis](size_t, size_t, httplib::DataSink& sink) {
        return server.PauseUnlessStopping(intervalMillis) && sink.write("t", 1);
      });
}

TEST(TransportTest, BodySinkReceivesTheBodyAndProgressCountsIt) {
  const std::string big(100000, 's');
  HttpServer server([&big](const Request& r, Response& response) {
    if (r.target == "/unsized") {
      // No length: the body ends when the server closes the connection.
      return response.set_content_provider(
          "application/octet-stream", [&big](size_t, httplib::DataSink& sink) {
            const bool written = sink.write(big.data(), big.size());
            sink.done();
            return written;
          });
    }
    Respond(200, big, "application/octet-stream", &response);
  });
  struct Case {
    const char* path;
    std::int64_t total;
  };
  for (const Case& c : {Case{"/sized", 100000}, Case{"/unsized", -1}}) {
    SCOPED_TRACE(c.path);
    std::string sunk;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    RequestSettings settings;
    settings.bodySink = [&sunk](std::string_view piece) {
      sunk.append(piece);
      return true;
    };
    settings.progress = [&progress](std::int64_t received, std::int64_t total) {
      progress.emplace_back(received, total);
    };
    RequestReport report;
    EXPECT_EQ(Get(server.Url(c.path), settings, &report), Bytes());
    EXPECT_EQ(sunk, big);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{100000}, c.total));
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
    EXPECT_FALSE(report.Failed()) << report.message;
    EXPECT_EQ(report.status, 200);
  }
}

TEST(TransportTest, SinkThatRefusesEndsTheRequestAsFailed) {
  HttpServer server([](const Request&, Response& response) {
    Respond(200, std::string(50000, 'r'), "application/octet-stream", &response);
  });
  int calls = 0;
  RequestSettings settings;
  settings.bodySink = [&calls](std::string_view) { return ++calls < 2; };
  RequestReport report;
  Text headers;
  EXPECT_EQ(Get(server.Url("/"), settings, &report, &headers), Bytes());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(report.exitCode, 23);
  EXPECT_EQ(report.step, RequestStep::kReceive);
  EXPECT_EQ(report.status, 200);
  // The headers had arrived before the sink refused.
  EXPECT_EQ(TextLeft(headers, 15), Text("HTTP/1.1 200 OK"));
}

TEST(TransportTest, HeadersSinkSeesTheFinalResponseBeforeItsBody) {
  HttpServer server([](const Request& r, Response& response) {
    if (r.target == "/empty") {
      response.set_header("X-Mark", "e");
      response.status = 204;
      return;
    }
    response.set_header("X-Mark", "b");
    Respond(200, std::string(30000, 'b'), "application/octet-stream", &response);
  });
  struct Case {
    const char* path;
    bool accept;
    int status;
    const char* mark;
    int exitCode;
    size_t bodyBytes;
  };
  for (const Case& c : {Case{"/body", true, 200, "X-Mark: b\r\n", 0, 30000},
                        Case{"/empty", true, 204, "X-Mark: e\r\n", 0, 0},
                        Case{"/body", false, 200, "X-Mark: b\r\n", 23, 0}}) {
    SCOPED_TRACE(std::string(c.path) + (c.accept ? " accepted" : " refused"));
    std::vector<std::string> events;
    size_t sunk = 0;
    RequestSettings settings;
    settings.headersSink = [&](int status, std::string_view raw) {
      events.push_back("headers " + std::to_string(status));
      EXPECT_NE(raw.find(c.mark), std::string_view::npos) << raw;
      EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");
      return c.accept;
    };
    settings.bodySink = [&](std::string_view piece) {
      if (events.back() != "body") events.push_back("body");
      sunk += piece.size();
      return true;
    };
    RequestReport report;
    Get(server.Url(c.path), settings, &report);
    EXPECT_EQ(report.exitCode, c.exitCode) << report.message;
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(sunk, c.bodyBytes);
    std::vector<std::string> expected{"headers " + std::to_string(c.status)};
    if (c.bodyBytes > 0) expected.push_back("body");
    EXPECT_EQ(events, expected);
  }
}

TEST(TransportTest, StopCheckAbandonsTheRequestWhileItWaits) {
  // A byte every 300 ms: the request spends its time waiting for the next one.
  HttpServer server(
      [&server](const Request&, Response& response) { Trickle(server, 100, 300, response); });
  for (size_t stopAfter : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE("stop after " + std::to_string(stopAfter) + " bytes");
    size_t sunk = 0;
    RequestSettings settings;
    settings.timeLimitMillis = 0;
    settings.bodySink = [&sunk](std::string_view piece) {
      sunk += piece.size();
      return true;
    };
    settings.stopRequested = [&] { return sunk >= stopAfter; };
    RequestReport report;
    Get(server.Url("/slow"), settings, &report);
    EXPECT_EQ(report.exitCode, 42) << report.message;
    EXPECT_TRUE(report.Failed());
    EXPECT_LT(sunk, size_t{100});
    if (stopAfter == 0) {
      EXPECT_EQ(sunk, size_t{0});
    }
  }
}

TEST(TransportTest, ReuseKeepsOneConnectionOnlyWhenAsked) {
  // The last request of each round ends the connection, so that the server need not
  // wait for a request that never comes.
  RawServer server([](const Recorded& r) {
    if (r.RequestLine() == "GET /r2 HTTP/1.1") return Answer(HttpResponse("200 OK", "", "kept"));
    std::string answer = HttpResponse("200 OK", "", "kept");
    answer.replace(answer.find("Connection: close"), 17, "Connection: keep-alive");
    return Reply{Reply::Kind::kKeepOpen, answer};
  });
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "reused" : "one each");
    RequestSettings settings;
    settings.reuseConnection = reuse;
    RequestReport report;
    const size_t before = server.Requests().size();
    // The second on a thread of its own, as an analysis asks its pages: a kept
    // connection serves whichever thread asks next.
    const auto ask = [&](int i) {
      EXPECT_EQ(Get(server.Url("/r" + std::to_string(i)), settings, &report), Bytes("kept"));
      EXPECT_FALSE(report.Failed()) << report.message;
    };
    ask(0);
    std::thread([&] { ask(1); }).join();
    ask(2);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 3);
    const int first = requests[before].connection;
    // WinInet pools the connections of the whole process whatever the setting.
    if (reuse || !test_servers::OnWinInet()) {
      EXPECT_EQ(requests[before + 1].connection - first, reuse ? 0 : 1);
      EXPECT_EQ(requests[before + 2].connection - first, reuse ? 0 : 2);
    }
  }
}

TEST(TransportTest, OverallTimeLimitEndsATricklingServer) {
  // Headers, then a byte every 300 ms: never slow enough for the low-speed limit.
  HttpServer server(
      [&server](const Request&, Response& response) { Trickle(server, 200, 300, response); });
  RequestSettings settings;
  settings.timeLimitMillis = 1500;
  RequestReport report;
  Text headers;
  const Bytes body = Get(server.Url("/slow"), settings, &report, &headers);
  EXPECT_LT(body.Length(), 200);
  EXPECT_EQ(report.exitCode, 28) << report.message;
  EXPECT_EQ(report.step, RequestStep::kReceive);
  EXPECT_EQ(report.status, 200);
}

TEST(TransportTest, LowSpeedLimitEndsATrickleThatNeverStops) {
  // A byte every 400 ms: never silent long enough for a read to time out.
  HttpServer server(
      [&server](const Request&, Response& response) { Trickle(server, 100, 400, response); });
  RequestSettings settings;
  settings.timeLimitMillis = 0;
  settings.lowSpeedBytes = 5;
  settings.lowSpeedSeconds = 1;
  RequestReport report;
  const Bytes body = Get(server.Url("/slow"), settings, &report);
  EXPECT_LT(body.Length(), 100);
  EXPECT_EQ(report.exitCode, 28) << report.message;
  EXPECT_EQ(report.step, RequestStep::kReceive);
}

TEST(TransportTest, ReportOfARequestThatWentThroughHasItsStatus) {
  HttpServer server([](const Request&, Response& response) {
    Respond(404, "missing", "text/plain", &response);
  });
  RequestReport report;
  report.message = "stale";
  EXPECT_EQ(Get(server.Url("/gone"), RequestSettings(), &report), Bytes("missing"));
  // An HTTP error status is an answer, not a failure of the request.
  EXPECT_FALSE(report.Failed());
  EXPECT_EQ(report.step, RequestStep::kNone);
  EXPECT_EQ(report.message, "");
  EXPECT_EQ(report.status, 404);
}

TEST(TransportTest, RedirectsAreFollowedWhateverTheLocationsLength) {
  // Not named "far": Windows' headers, which httplib brings, make that a macro.
  const std::string distant = "/" + std::string(3000, 'x');
  HttpServer server([&distant](const Request& r, Response& response) {
    if (r.target == distant) return Respond(200, "far", "text/plain", &response);
    response.set_redirect(distant);
  });
  RequestReport report;
  EXPECT_EQ(Get(server.Url("/near"), RequestSettings(), &report), Bytes("far"));
  EXPECT_FALSE(report.Failed()) << report.message;
  EXPECT_EQ(report.status, 200);
}

TEST(TransportTest, ARedirectsBlanksAndControlBytesNeverBreakTheRequestLine) {
  struct Case {
    const char* location;
    const char* sent;  // the request line that follows
  };
  // The same on both systems: the redirect loop above the transports escapes them.
  const Case cases[] = {
      {"/a b", "GET /a%20b HTTP/1.1"},
      {"/a\tb\x01", "GET /a%09b%01 HTTP/1.1"},
      {"/a?q r", "GET /a?q%20r HTTP/1.1"},
      {"/a\x7F", "GET /a%7F HTTP/1.1"},
      // Escapes already written go out as written, capitals and all.
      {"/%E4%b8?q=%AB", "GET /%E4%b8?q=%AB HTTP/1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    const std::string location = c.location;
    RawServer server([&location](const Recorded& r) {
      if (r.RequestLine() == "GET /near HTTP/1.1") {
        return Answer(HttpResponse("302 Found", "Location: " + location, "near"));
      }
      return Answer(HttpResponse("200 OK", "", "far"));
    });
    RequestReport report;
    const Bytes body = Get(server.Url("/near"), RequestSettings(), &report);
    const std::vector<Recorded> requests = server.Requests();
    EXPECT_EQ(body, Bytes("far"));
    EXPECT_FALSE(report.Failed()) << report.message;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].RequestLine(), c.sent);
  }
}

TEST(TransportTest, RedirectLocationsResolveAgainstTheAnsweringAddress) {
  struct Case {
    const char* location;
    bool supported;
    bool secure;
    const char* host;
    int port;
    const char* path;
  };
  // Answered by http://a.x:8080/d/p?q
  const Case cases[] = {
      {"/n?k#f", true, false, "a.x", 8080, "/n?k"},
      {"n", true, false, "a.x", 8080, "/d/n"},
      {"../n", true, false, "a.x", 8080, "/d/../n"},
      {"?k", true, false, "a.x", 8080, "/d/p?k"},
      {"//B.x/m", true, false, "b.x", 80, "/m"},
      {"https://B.x/m", true, true, "b.x", 443, "/m"},
      {"HTTP://b.x:81", true, false, "b.x", 81, "/"},
      {" http://b.x/s ", true, false, "b.x", 80, "/s"},
      {"ftp://b.x/f", false, false, "a.x", 8080, ""},
      {"file:///etc/passwd", false, false, "a.x", 8080, ""},
      {"javascript:x", false, false, "a.x", 8080, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    const RedirectTarget t = ResolveRedirect(false, "a.x", 8080, "/d/p?q", c.location);
    EXPECT_EQ(t.supported, c.supported);
    if (!c.supported) continue;
    EXPECT_EQ(t.secure, c.secure);
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port, c.port);
    EXPECT_EQ(t.path, c.path);
  }
}

}  // namespace
}  // namespace lumivo

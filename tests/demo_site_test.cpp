// lumivo-demo-site as its clients meet it: the real process on loopback, asked over a
// plain socket so that every status line, header and byte of the answer is seen as sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_demo_site.h"
#include "analysis_process.h"
#include "lumivo_config.h"
#include "servers/sockets.h"

namespace lumivo {
namespace {

using test_servers::ConnectLoopback;
using test_servers::DemoSite;
using test_servers::ReceiveWithin;
using test_servers::SocketId;

// Answer: one parsed HTTP answer. A status of 0 means no status line or no complete head was
// received, so every status check fails for it.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // Gives "" for an absent header. This lets the tests expect "" where a header must not be sent,
  // such as Location on a 200 or Content-Range on a whole file.
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
  }
};

// Lowers ASCII letters only, which is enough for header names. Parse uses it so that lookups match
// however the site capitalises a name.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Splits one answer; `raw` holds it from its status line on. The body is what follows
// the head, whatever its Content-Length says.
Answer Parse(const std::string& raw) {
  Answer answer;
  const size_t headEnd = raw.find("\r\n\r\n");
  // Leaves status at 0 unless the text starts with an HTTP/1.1 status line and holds a blank line
  // that ends the head.
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return answer;
  // The status code starts right after the nine characters of "HTTP/1.1 ", so "HTTP/1.1 404 Not
  // Found" gives 404.
  answer.status = std::atoi(raw.c_str() + 9);
  std::istringstream lines(raw.substr(0, headEnd));
  std::string line;
  // Skips the status line, which was already read.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    // Lines without a colon are ignored rather than failing the parse.
    if (colon == std::string::npos) continue;
    // A repeated header keeps only its last value, since each line overwrites the map entry.
    // Leading spaces after the colon are dropped from the value.
    answer.headers[Lower(line.substr(0, colon))] =
        line.substr(line.find_first_not_of(' ', colon + 1));
  }
  // Everything after the blank line counts as body. A short or overlong body therefore shows up as
  // a Content-Length mismatch instead of being cut to fit.
  answer.body = raw.substr(headEnd + 4);
  return answer;
}

// With close set, the request asks the site to close after answering. Readers that loop until the
// connection ends rely on that to stop.
std::string Request(const std::string& method, const std::string& host, const std::string& target,
                    const std::string& headerLines, bool close) {
  return method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + headerLines +
         (close ? "Connection: close\r\n" : "") + "\r\n";
}

// One request on a connection of its own; the answer is read until the site closes it.
Answer Fetch(int port, const std::string& host, const std::string& target,
             const std::string& headerLines = "", const std::string& method = "GET") {
  const SocketId socket = ConnectLoopback(port);
  // A failed connect gives a status-0 Answer, so the test fails on its status check instead of
  // crashing.
  if (socket == test_servers::kNoSocket) return Answer{};
  std::string raw;
  if (test_servers::SendAll(socket, Request(method, host, target, headerLines, true))) {
    // Appends each received chunk to raw until ReceiveWithin reports nothing more. The Connection:
    // close header makes the site's close end the loop.
    while (ReceiveWithin(socket, 20000, &raw)) {
    }
  }
  test_servers::CloseSocket(socket);
  return Parse(raw);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Read once at static initialisation. A missing file gives an empty string, which the suite's
// SetUp rejects before any comparison.
const std::string kSongFile = ReadWhole(LUMIVO_DEMO_SONG_FILE);
const std::string kYcSong = "/yc/10010001.mp3";
// The song addresses' hosts hand over to the file server, which serves the MP3s.
const std::string kFileHost = std::string("files.") + config::kSiteDomain;

class DemoSiteServes : public ::testing::Test {
 protected:
  // One site process is shared by every test of the suite and started with three extra songs.
  // Tests must not rely on state that another test changes.
  static void SetUpTestSuite() { site_ = new DemoSite("--extra-songs 3"); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    // A port of 0 means the process never came up; every test stops here then.
    ASSERT_NE(site_->port(), 0) << "the demo site did not start";
    ASSERT_GT(kSongFile.size(), 1000u) << "the song file was not built";
  }
  static Answer Get(const std::string& host, const std::string& target,
                    const std::string& headerLines = "") {
    return Fetch(site_->port(), host, target, headerLines);
  }
  // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
  static DemoSite* site_;
};
DemoSite* DemoSiteServes::site_ = nullptr;

TEST_F(DemoSiteServes, AnswersByHostHeader) {
  const std::string domain = config::kSiteDomain;
  const std::string mobile = config::kMobileHost;
  const std::string handler = config::kHandlerHost;
  const std::string files = "http://" + kFileHost;
  struct Case {
    std::string host;
    std::string target;
    int status;
    std::string type;      // the start of Content-Type
    std::string location;  // of a redirect
  };
  // Host names are matched without regard to case or a trailing :80, as the "FC." and "FILES."
  // rows show. Redirects carry a Location with the query dropped.
  const Case cases[] = {
      {"yc." + domain, "/10010001.html", 200, "text/html", ""},
      {"FC." + domain + ":80", "/12915587.html", 200, "text/html", ""},
      {mobile, "/detail/bz-20020002-1.html", 200, "text/html", ""},
      {handler, "/HandlerMP3.ashx?SongType=fc&SongID=12915587", 200, "text/xml", ""},
      // The pages' song addresses lead to the file server, their query left behind.
      {"mp3.lumivo-cdn.example", "/yc/10010001.mp3", 302, "text/plain", files + "/yc/10010001.mp3"},
      {"down.lumivo-cdn.example", "/fc/12915587.mp3?from=m", 302, "text/plain",
       files + "/fc/12915587.mp3"},
      {"data.lumivo-cdn.example", "/bz/20020001.mp3", 302, "text/plain", files + "/bz/20020001.mp3"},
      {kFileHost, "/fc/12915587.mp3", 200, "audio/mpeg", ""},
      {"FILES." + domain + ":80", "/bz/20020001.mp3", 200, "audio/mpeg", ""},
      // A page asked of the wrong host, a song without a page, a category that is none,
      // a file server path that is no song's.
      {"fc." + domain, "/10010001.html", 404, "text/plain", ""},
      {"data.lumivo-cdn.example", "/yc/99999999.mp3", 404, "text/plain", ""},
      {"data.lumivo-cdn.example", "/xx/10010001.mp3", 404, "text/plain", ""},
      {kFileHost, "/yc/99999999.mp3", 404, "text/plain", ""},
      {kFileHost, "/10010001.html", 404, "text/plain", ""},
      {"127.0.0.1", "/yc/10010001.mp3", 404, "text/plain", ""},
      // --extra-songs 3: songs 90000001 to 90000003 in every category.
      {"fc." + domain, "/90000003.html", 200, "text/html", ""},
      {mobile, "/detail/bz-90000001-1.html", 200, "text/html", ""},
      {handler, "/HandlerMP3.ashx?SongType=yc&SongID=90000002", 200, "text/xml", ""},
      {"down.lumivo-cdn.example", "/bz/90000003.mp3", 302, "text/plain", files + "/bz/90000003.mp3"},
      {kFileHost, "/bz/90000003.mp3", 200, "audio/mpeg", ""},
      {"fc." + domain, "/90000004.html", 404, "text/plain", ""},
      {handler, "/HandlerMP3.ashx?SongType=yc&SongID=90000000", 404, "text/plain", ""},
      {"data.lumivo-cdn.example", "/yc/90000004.mp3", 404, "text/plain", ""},
      {kFileHost, "/yc/90000004.mp3", 404, "text/plain", ""},
      {mobile, "/detail/../yc/10010001.html", 404, "text/plain", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + c.target);
    const Answer answer = Get(c.host, c.target);
    EXPECT_EQ(answer.status, c.status);
    // rfind with position 0 checks that Content-Type starts with the expected type, so parameters
    // such as a charset may follow.
    EXPECT_EQ(answer.Header("content-type").rfind(c.type, 0), 0u) << answer.Header("content-type");
    // Fetch reads to the close, so this proves the site sent exactly as many body bytes as it
    // declared.
    EXPECT_EQ(answer.Header("content-length"), std::to_string(answer.body.size()));
    EXPECT_EQ(answer.Header("location"), c.location);
  }
  // The request log keeps the query the redirect dropped. Each entry has the form "METHOD
  // host+target status".
  const std::vector<std::string> log = site_->Requests();
  const std::string line = "GET down.lumivo-cdn.example/fc/12915587.mp3?from=m 302";
  EXPECT_NE(std::find(log.begin(), log.end(), line), log.end());
}

// An extra song is its category's first song under another number, which its name
// carries too, so that a long list of songs gives as many distinct songs.
TEST_F(DemoSiteServes, ExtraSongsAreCopiesUnderTheirNumber) {
  const std::string page = Get(std::string("yc.") + config::kSiteDomain, "/90000002.html").body;
  EXPECT_NE(page.find("var SongName   = \"月光下的小镇 90000002\";"), std::string::npos);
  EXPECT_NE(page.find("http://mp3.lumivo-cdn.example/yc/90000002.mp3"), std::string::npos);
  // The copy must not leak the number of the song it was made from.
  EXPECT_EQ(page.find("10010001"), std::string::npos);
  const std::string handler =
      Get(config::kHandlerHost, "/HandlerMP3.ashx?SongType=fc&SongID=90000001").body;
  EXPECT_NE(handler.find("addres=\"http://data.lumivo-cdn.example/fc/90000001.mp3\" "
                         "name=\"青石巷（翻唱） 90000001\""),
            std::string::npos)
      << handler;
}

// The file is a real MP3: MPEG-1 Layer III frames from its first byte to its last.
TEST_F(DemoSiteServes, SongIsTheBuiltMp3WithValidators) {
  const Answer answer = Get(kFileHost, kYcSong);
  ASSERT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.body == kSongFile);
  EXPECT_EQ(answer.Header("accept-ranges"), "bytes");
  const std::string etag = answer.Header("etag");
  EXPECT_TRUE(etag.size() > 2 && etag.front() == '"' && etag.back() == '"') << etag;
  EXPECT_EQ(answer.Header("last-modified"), "Sat, 17 Aug 2013 08:00:00 GMT");

  // Bitrate index table of MPEG-1 Layer III in kbps. Index 0 ("free") and 15 are invalid and map
  // to 0 so the check below rejects them.
  constexpr int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  constexpr int kRates[] = {44100, 48000, 32000, 0};
  size_t at = 0;
  int frames = 0;
  int rate = 0;
  while (at + 4 <= kSongFile.size()) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(kSongFile[at + i]); };
    // The first two bytes must be the frame sync with MPEG-1 and Layer III. The mask ignores the
    // protection bit.
    ASSERT_TRUE(byte(0) == 0xFF && (byte(1) & 0xFE) == 0xFA)
        << "no MPEG-1 Layer III frame at " << at;
    // The high four bits of the third byte pick the bitrate, the next two the sample rate, and the
    // next one the padding bit.
    const int kbps = kKbps[byte(2) >> 4];
    rate = kRates[(byte(2) >> 2) & 3];
    ASSERT_TRUE(kbps != 0 && rate != 0) << "bad frame header at " << at;
    // Frame length is 144000·kbps/rate plus the padding byte. At 128 kbps and 44100 Hz that is 417
    // bytes, or 418 when padded.
    at += 144000 * kbps / rate + ((byte(2) >> 1) & 1);
    ++frames;
  }
  // The last frame must end exactly at the file's end, so no tag or stray trailing bytes are
  // allowed.
  EXPECT_EQ(at, kSongFile.size());
  // Each Layer III frame carries 1152 samples; the duration uses the last frame's sample rate.
  const double seconds = frames * 1152.0 / rate;
  EXPECT_GT(seconds, 2.0);
  EXPECT_LT(seconds, 4.0);
}

TEST_F(DemoSiteServes, RangesAndIfRange) {
  const Answer whole = Get(kFileHost, kYcSong);
  const std::string etag = whole.Header("etag");
  const std::string date = whole.Header("last-modified");
  const size_t size = kSongFile.size();
  const std::string sizeText = std::to_string(size);
  struct Case {
    std::string headers;
    int status;
    // first and last are inclusive byte offsets and are read only for 206 rows.
    size_t first;  // for 206
    size_t last;
  };
  // An open end past the file, or a suffix longer than it, is clamped to the file. A start at the
  // file's size or a zero-length suffix gives 416. A weak or different validator in If-Range gives
  // the whole file.
  const Case cases[] = {
      {"Range: bytes=0-9\r\n", 206, 0, 9},
      {"Range: bytes=100-\r\n", 206, 100, size - 1},
      {"Range: bytes=-100\r\n", 206, size - 100, size - 1},
      {"Range: bytes=-999999\r\n", 206, 0, size - 1},
      {"Range: bytes=5-999999\r\n", 206, 5, size - 1},
      {"Range: bytes=" + sizeText + "-\r\n", 416, 0, 0},
      {"Range: bytes=-0\r\n", 416, 0, 0},
      // More than one range: the whole file.
      {"Range: bytes=0-1,5-6\r\n", 200, 0, 0},
      // If-Range: the range holds only for the file the client has a piece of.
      {"Range: bytes=10-19\r\nIf-Range: " + etag + "\r\n", 206, 10, 19},
      {"Range: bytes=10-19\r\nIf-Range: " + date + "\r\n", 206, 10, 19},
      {"Range: bytes=10-19\r\nIf-Range: \"another\"\r\n", 200, 0, 0},
      {"Range: bytes=10-19\r\nIf-Range: W/" + etag + "\r\n", 200, 0, 0},
      {"Range: bytes=10-19\r\nIf-Range: Sun, 18 Aug 2013 08:00:00 GMT\r\n", 200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    const Answer answer = Get(kFileHost, kYcSong, c.headers);
    ASSERT_EQ(answer.status, c.status);
    // Every answer carries the same ETag, including 416 and full answers.
    EXPECT_EQ(answer.Header("etag"), etag);
    if (c.status == 206) {
      EXPECT_EQ(answer.Header("content-range"),
                "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + "/" + sizeText);
      // The range is inclusive, so 0-9 gives substr(0, 10).
      EXPECT_TRUE(answer.body == kSongFile.substr(c.first, c.last - c.first + 1));
    } else if (c.status == 416) {
      EXPECT_EQ(answer.Header("content-range"), "bytes */" + sizeText);
    } else {
      EXPECT_EQ(answer.Header("content-range"), "");
      EXPECT_TRUE(answer.body == kSongFile);
    }
  }
}

TEST_F(DemoSiteServes, HeadGivesTheLengthWithoutTheBody) {
  // HEAD declares the whole file's length but sends no body. Parse sees an empty body because the
  // site closes right after the head.
  const Answer answer = Fetch(site_->port(), kFileHost, kYcSong, "", "HEAD");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.Header("content-length"), std::to_string(kSongFile.size()));
  EXPECT_EQ(answer.body, "");
}

// Clients that keep their connections get several answers on one.
TEST_F(DemoSiteServes, KeepsConnectionsAlive) {
  const SocketId socket = ConnectLoopback(site_->port());
  ASSERT_NE(socket, test_servers::kNoSocket);
  std::string raw;
  ASSERT_TRUE(test_servers::SendAll(socket, Request("GET", kFileHost, kYcSong, "", false)));
  // The first request keeps the connection open, so reading cannot wait for a close. It stops once
  // the head plus the whole song has arrived.
  const auto firstComplete = [&] {
    const size_t headEnd = raw.find("\r\n\r\n");
    return headEnd != std::string::npos && raw.size() >= headEnd + 4 + kSongFile.size();
  };
  while (!firstComplete() && ReceiveWithin(socket, 20000, &raw)) {
  }
  ASSERT_TRUE(firstComplete());
  const Answer first = Parse(raw);
  EXPECT_EQ(first.status, 200);
  // A kept connection is not announced with a Connection header.
  EXPECT_EQ(first.Header("connection"), "");
  // Clearing raw makes the second Parse start at the second status line.
  raw.clear();
  ASSERT_TRUE(test_servers::SendAll(
      socket, Request("GET", kFileHost, "/fc/12915587.mp3", "Range: bytes=0-3\r\n", true)));
  while (ReceiveWithin(socket, 20000, &raw)) {
  }
  test_servers::CloseSocket(socket);
  const Answer second = Parse(raw);
  EXPECT_EQ(second.status, 206);
  EXPECT_TRUE(second.body == kSongFile.substr(0, 4));
}

// A site started with every option that makes trouble on purpose.
class DemoSiteMisbehaves : public ::testing::Test {
 protected:
  // Used both as the --delay-ms option and as the lower bound in EveryAnswerWaitsTheDelay.
  static constexpr int kDelayMs = 300;
  static void SetUpTestSuite() {
    // --fail-song takes category/number=status, an optional xN count, or "half". A status without
    // a count, as for yc/10010001, fails every time.
    site_ = new DemoSite(
        "--fail-song yc/10010001=500 --fail-song fc/12915587=503x2 "
        "--fail-song yc/10010002=half --ignore-range bz/20020001 --big-mib 1 --revision 3 "
        "--delay-ms " +
        std::to_string(kDelayMs));
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(site_->port(), 0) << "the demo site did not start"; }
  static Answer Get(const std::string& target, const std::string& headerLines = "") {
    return Fetch(site_->port(), kFileHost, target, headerLines);
  }
  static DemoSite* site_;
};
DemoSite* DemoSiteMisbehaves::site_ = nullptr;

TEST_F(DemoSiteMisbehaves, FailingSongsFailAsToldAndPagesStayWhole) {
  EXPECT_EQ(Get("/yc/10010001.mp3").status, 500);
  EXPECT_EQ(Get("/yc/10010001.mp3").status, 500);
  // The file server fails, not the song's address, whose redirect counts none of the
  // 503s; then 503 twice, then the file.
  EXPECT_EQ(Fetch(site_->port(), "down.lumivo-cdn.example", "/fc/12915587.mp3").status, 302);
  EXPECT_EQ(Get("/fc/12915587.mp3").status, 503);
  EXPECT_EQ(Get("/fc/12915587.mp3").status, 503);
  const Answer served = Get("/fc/12915587.mp3");
  EXPECT_EQ(served.status, 200);
  EXPECT_TRUE(served.body == kSongFile);
  // Failing a song leaves its page untouched.
  EXPECT_EQ(Fetch(site_->port(), std::string("yc.") + config::kSiteDomain, "/10010001.html").status,
            200);
}

// Half way: the head promises every byte, the connection ends after half of them.
TEST_F(DemoSiteMisbehaves, HalfWaySongStopsAfterHalfTheBytes) {
  const Answer whole = Get("/yc/10010002.mp3");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.Header("content-length"), std::to_string(kSongFile.size()));
  // Half is the size divided by two and rounded down, yet the head still declares every byte.
  EXPECT_TRUE(whole.body == kSongFile.substr(0, kSongFile.size() / 2));
  const Answer range = Get("/yc/10010002.mp3", "Range: bytes=100-299\r\n");
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.Header("content-length"), "200");
  // With a range, half of the range is sent: 100 of the 200 bytes from offset 100.
  EXPECT_TRUE(range.body == kSongFile.substr(100, 100));
}

TEST_F(DemoSiteMisbehaves, SongThatIgnoresRangesSendsTheWholeFile) {
  const Answer answer = Get("/bz/20020001.mp3", "Range: bytes=10-19\r\n");
  EXPECT_EQ(answer.status, 200);
  // The song announces "none" and ignores the Range header entirely.
  EXPECT_EQ(answer.Header("accept-ranges"), "none");
  EXPECT_TRUE(answer.body == kSongFile);
  // The others still honour them.
  EXPECT_EQ(Get("/bz/20020002.mp3", "Range: bytes=10-19\r\n").status, 206);
}

// Revision 3 of the files: two days newer than the first.
TEST_F(DemoSiteMisbehaves, AnotherRevisionHasOtherValidators) {
  const Answer third = Get("/bz/20020002.mp3");
  EXPECT_EQ(third.Header("last-modified"), "Mon, 19 Aug 2013 08:00:00 GMT");
  const std::string etag = third.Header("etag");
  // The new revision's own ETag still allows a range.
  EXPECT_EQ(Get("/bz/20020002.mp3", "Range: bytes=10-\r\nIf-Range: " + etag + "\r\n").status, 206);
  // A client that kept a piece of the first revision gets the whole new one.
  const Answer resumed =
      Get("/bz/20020002.mp3", "Range: bytes=10-\r\nIf-Range: Sat, 17 Aug 2013 08:00:00 GMT\r\n");
  // A date validator from the first revision no longer matches, so the whole file comes back.
  EXPECT_EQ(resumed.status, 200);
  EXPECT_TRUE(resumed.body == kSongFile);
}

TEST_F(DemoSiteMisbehaves, BigFileIsMadeUpAndRanged) {
  const Answer head = Fetch(site_->port(), "127.0.0.1", "/big.bin", "", "HEAD");
  EXPECT_EQ(head.status, 200);
  // --big-mib 1 makes a file of 1048576 bytes, one MiB. It is served on a plain IP host.
  EXPECT_EQ(head.Header("content-length"), "1048576");
  const Answer piece =
      Fetch(site_->port(), "127.0.0.1", "/big.bin", "Range: bytes=1000000-1000299\r\n");
  ASSERT_EQ(piece.status, 206);
  ASSERT_EQ(piece.body.size(), 300u);
  for (size_t i = 0; i < piece.body.size(); ++i) {
    // Each byte is its offset modulo 251. For example, offset 1000000 holds 16, since 251·3984 is
    // 999984.
    ASSERT_EQ(static_cast<unsigned char>(piece.body[i]), (1000000 + i) % 251) << i;
  }
}

// Every answer waits at least --delay-ms; how much longer it takes is not this test's
// business.
TEST_F(DemoSiteMisbehaves, EveryAnswerWaitsTheDelay) {
  const auto start = std::chrono::steady_clock::now();
  // Even an unknown host's 404 waits the delay.
  EXPECT_EQ(Fetch(site_->port(), "nowhere.example", "/").status, 404);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Only a lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), kDelayMs);
}

TEST(DemoSiteOptions, BadTroubleOptionsSayWhatIsWrongInOneLine) {
  // Each row is one malformed trouble option: no status, a status that is no failure, an unknown
  // category, a zero count, an unknown mode, a range option without a category.
  const std::vector<std::vector<std::string>> cases = {
      {"--fail-song", "yc/10010001"},         {"--fail-song", "yc/10010001=200"},
      {"--fail-song", "xx/10010001=500"},     {"--fail-song", "yc/10010001=503x0"},
      {"--fail-song", "yc/10010001=quarter"}, {"--ignore-range", "10010001"},
  };
  for (const std::vector<std::string>& c : cases) {
    SCOPED_TRACE(c[0] + " " + c[1]);
    const test_servers::ProcessResult result = test_servers::RunProcess(LUMIVO_DEMO_SITE, c);
    // A bad option ends the process with status 2 before it serves anything, and nothing goes to
    // stdout.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c[0] + " " + c[1] + ": expected"), std::string::npos) << result.err;
    // The error is exactly one line and names the option and its value.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  }
}

}  // namespace
}  // namespace lumivo

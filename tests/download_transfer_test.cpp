// Downloads against loopback servers, through the system's transport (libcurl natively,
// WinInet under Wine): whole files, resumes, servers that ignore or refuse ranges,
// retries, and the per-host rate shared by jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/batch.h"
#include "download/file_system.h"
#include "download/part_record.h"
#include "download/song_download.h"
#include "download_facts.h"
#include "download_scratch.h"
#include "file_answer.h"
#include "http/stream_request.h"
#include "servers/http_server.h"
#include "servers/sockets.h"

namespace lumivo {
namespace {

namespace servers = lumivo::test_servers;
using servers::Arrived;
using servers::HttpServer;
using servers::Respond;
using Request = httplib::Request;
using Response = httplib::Response;

// Bytes that differ at every position, so that a misplaced piece shows.
std::string SongBytes(size_t size) {
  std::string bytes(size, '\0');
  // For example bytes 0, 1 and 251 are 0, 7 and (1757 + 1) & 0xFF = 222: the i / 251 term shifts
  // each 256-byte cycle of i * 7.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Serves `file` with an ETag and ranges as a file server does; `etag` names the version
// (a mismatching If-Range gets the whole file).
void ServeFile(const Request& r, Response& response, const std::string& file,
               const std::string& etag) {
  file_answer::AnswerFile(
      r, file_answer::FileOf(std::make_shared<const std::string>(file), "audio/mpeg", etag), {},
      &response);
}

// Headers that promise the whole file, then only its first `sent` bytes and a close.
void StopHalfWay(Response& response, const std::string& file, size_t sent,
                 const std::string& etag) {
  response.set_header("ETag", etag);
  const auto bytes = std::make_shared<const std::string>(file.substr(0, sent));
  // Content-Length promises file.size(), but the provider writes only the first `sent` bytes, in
  // one call; at that offset it returns false, ending the response short, so the client sees a
  // body that stops before its length.
  response.set_content_provider(
      file.size(), "audio/mpeg", [bytes](size_t offset, size_t, httplib::DataSink& sink) {
        return offset < bytes->size() &&
               sink.write(bytes->data() + offset, bytes->size() - offset);
      });
}

// MPEG audio: frames of 417 bytes (MPEG-1 layer III, 128 kbit/s, 44.1 kHz) that differ
// at every position after their headers.
std::string MpegBytes(size_t frames) {
  std::string bytes = SongBytes(frames * 417);
  // Each frame's first four bytes are overwritten with a frame header; 480 frames make 200160
  // bytes.
  for (size_t i = 0; i < frames; ++i) bytes.replace(i * 417, 4, "\xFF\xFB\x90\x64");
  return bytes;
}

// One scratch folder per test with one song target in it; Get fetches with no retries unless told
// otherwise.
struct Fixture {
  test_files::ScratchDirectory dir;
  PartTarget Target() const { return PartTarget{dir.Path(), "song.mp3", "yc 1", nullptr}; }
  PartResult Get(const std::string& url, int retries = 0) {
    FileDownloadOptions options;
    options.retries = retries;
    // A fixed 0.0 makes any random value the download draws the same on every run.
    options.random = [] { return 0.0; };
    return FetchIntoPart(url, Target(), options);
  }
  // The names in the folder: a song leaves nothing but its .part.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // The bytes of the song's one .part; "" when there is none.
  std::string Part() const {
    const std::vector<std::string> names = Names();
    // More than one file would be a record, a lock or a second .part left beside the song.
    EXPECT_LE(names.size(), 1u);
    return names.empty() ? std::string() : dir.Read(names.front());
  }
};

TEST(DownloadFileTest, TheWholeFileGathersInTheSongsPartNamedForItsVersion) {
  const std::string file = SongBytes(300 * 1024 + 7);
  HttpServer server(
      [&](const Request& r, Response& response) { ServeFile(r, response, file, "\"v1\""); });
  Fixture f;
  std::vector<std::int64_t> seen;
  FileDownloadOptions options;
  // Each report must carry the full total; the received counts are kept to check that they only
  // grow and end at the size.
  options.onProgress = [&](const TransferProgress& p) {
    seen.push_back(p.received);
    EXPECT_EQ(p.total, static_cast<std::int64_t>(file.size()));
  };
  const PartResult result = FetchIntoPart(server.Url("/yc/1.mp3"), f.Target(), options);
  ASSERT_EQ(result.status, PartResult::Status::kWhole) << result.message;
  EXPECT_EQ(f.Part(), file);
  // These bytes carry no MPEG frame headers, so no room for a tag stands ahead of them.
  EXPECT_EQ(result.room, 0);
  EXPECT_EQ(result.contentType, "audio/mpeg");
  // "song.mp3.<song>-<version>.part", and nothing beside it.
  const std::string name = std::filesystem::u8path(result.path).filename().string();
  // Only the shape is checked: the sample's length and the "song.mp3." start; the characters
  // themselves come from the downloader.
  EXPECT_EQ(name.size(), std::string("song.mp3.12345678-12345678.part").size()) << name;
  EXPECT_EQ(name.rfind("song.mp3.", 0), 0u) << name;
  EXPECT_EQ(f.Names(), std::vector<std::string>{name});
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), static_cast<std::int64_t>(file.size()));
  // A first run has nothing to resume, so it asks for the whole file.
  EXPECT_EQ(server.Requests()[0].Header("Range"), "");
}

// MPEG audio gets zeros ahead of it for its tag, and keeps them through a resume, where
// the server's offsets count after them; other bytes get none, whatever is asked.
TEST(DownloadFileTest, RoomForATagStandsAheadOfMpegAudioOnlyAndThroughAResume) {
  const std::int64_t kRoom = 8192;
  // Run twice: MPEG frames get the room, SongBytes of the same kind get none, although tagRoom
  // asks for 8192 in both runs.
  for (const bool mpeg : {true, false}) {
    SCOPED_TRACE(mpeg ? "MPEG audio" : "other bytes");
    const std::string file = mpeg ? MpegBytes(480) : SongBytes(200000);
    std::atomic<int> calls{0};
    HttpServer server([&](const Request& r, Response& response) {
      if (calls++ == 0) return StopHalfWay(response, file, 80000, "\"v1\"");
      ServeFile(r, response, file, "\"v1\"");
    });
    Fixture f;
    PartTarget target = f.Target();
    // Asks for 8192 bytes whatever it is given; the EXPECT checks the content type whenever it is
    // called.
    target.tagRoom = [&](const std::string& contentType, const std::string&) {
      EXPECT_EQ(contentType, "audio/mpeg");
      return kRoom;
    };
    FileDownloadOptions options;
    // No retries, so the short first answer ends the first fetch.
    options.retries = 0;
    const std::int64_t room = mpeg ? kRoom : 0;
    const PartResult first = FetchIntoPart(server.Url("/yc/1.mp3"), target, options);
    ASSERT_EQ(first.status, PartResult::Status::kFailed);
    // For MPEG the .part holds 8192 zeros, then 80000 bytes, 88080 in all; otherwise 80000.
    EXPECT_EQ(f.Part().size(), room + 80000);
    EXPECT_EQ(PartRoom(first.path), room);
    const PartResult second = FetchIntoPart(server.Url("/yc/1.mp3"), target, options);
    ASSERT_EQ(second.status, PartResult::Status::kWhole) << second.message;
    EXPECT_TRUE(second.resumed);
    EXPECT_EQ(second.room, room);
    // The Range counts audio bytes only: 80000, not 88080.
    EXPECT_EQ(server.Requests()[1].Header("Range"), "bytes=80000-");
    EXPECT_TRUE(f.Part() == std::string(static_cast<size_t>(room), '\0') + file);
  }
}

TEST(DownloadFileTest, AServerThatStopsHalfWayLeavesAPartThatTheNextRunResumes) {
  const std::string file = SongBytes(200000);
  std::atomic<int> calls{0};
  HttpServer server([&](const Request& r, Response& response) {
    if (calls++ == 0) return StopHalfWay(response, file, 80000, "\"v1\"");
    ServeFile(r, response, file, "\"v1\"");
  });
  Fixture f;
  const PartResult first = f.Get(server.Url("/yc/1.mp3"));
  EXPECT_EQ(first.status, PartResult::Status::kFailed);
  EXPECT_EQ(f.Part(), file.substr(0, 80000));

  const PartResult second = f.Get(server.Url("/yc/1.mp3"));
  ASSERT_EQ(second.status, PartResult::Status::kWhole) << second.message;
  EXPECT_TRUE(second.resumed);
  // Same ETag, same version, so the resume continues the same .part file.
  EXPECT_EQ(second.path, first.path);
  EXPECT_EQ(f.Part(), file);
  EXPECT_EQ(server.Requests().back().Header("Range"), "bytes=80000-");
}

TEST(DownloadFileTest, APartIsStartedOverWhenTheServerSendsTheWholeFile) {
  struct Case {
    const char* name;
    std::string etagNow;   // what the server calls the file on the second run
    bool honoursRanges;
  };
  const Case cases[] = {
      {"server ignores Range", "\"v1\"", false},
      {"file changed: another version's range comes", "\"v2\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = SongBytes(150000);
    // For "v2" the new file is 169997 bytes shifted three places, so it differs from the old bytes
    // at every position.
    const std::string after = c.etagNow == "\"v1\"" ? before : SongBytes(170000).substr(3);
    std::atomic<int> calls{0};
    HttpServer server([&](const Request& r, Response& response) {
      if (calls++ == 0) return StopHalfWay(response, before, 60000, "\"v1\"");
      // This server answers every request with 200 and the whole file, whatever Range it is sent.
      if (!c.honoursRanges) {
        response.set_header("ETag", c.etagNow);
        return Respond(200, after, "audio/mpeg", &response);
      }
      // With the ETag now "v2", a mismatching If-Range gets the whole file from ServeFile.
      ServeFile(r, response, after, c.etagNow);
    });
    Fixture f;
    EXPECT_EQ(f.Get(server.Url("/a.mp3")).status, PartResult::Status::kFailed);
    const PartResult second = f.Get(server.Url("/a.mp3"));
    ASSERT_EQ(second.status, PartResult::Status::kWhole) << second.message;
    // The .part is rewritten from the start, not continued.
    EXPECT_TRUE(second.restarted);
    EXPECT_FALSE(second.resumed);
    EXPECT_EQ(f.Part(), after);
  }
}

// A server answers a Range with the rest of its current version; only its validator or
// its total tells that the .part is older.
TEST(DownloadFileTest, ARangeOfAnotherVersionIsNeverSplicedOntoThePart) {
  struct Case {
    const char* name;
    std::string etagNow;
    size_t sizeNow;
  };
  const Case cases[] = {
      {"another ETag", "\"v2\"", 150000},
      {"same ETag, another total", "\"v1\"", 170000},
      {"no validator at all", "", 150000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = SongBytes(150000);
    // sizeNow bytes shifted five places, so they differ from the old ones at every position.
    const std::string after = SongBytes(c.sizeNow + 5).substr(5);
    std::atomic<int> calls{0};
    // Unlike ServeFile, this server ignores If-Range and answers any Range with 206 and the rest
    // of its current bytes, so the client must see the change in the ETag, in the total of
    // Content-Range, or in the missing validator.
    HttpServer server([&](const Request& r, Response& response) {
      if (calls++ == 0) return StopHalfWay(response, before, 60000, "\"v1\"");
      if (!c.etagNow.empty()) response.set_header("ETag", c.etagNow);
      const std::string range = r.get_header_value("Range");
      if (!range.empty()) {
        // substr(6) drops "bytes="; only the first offset is read.
        const size_t first = std::stoul(range.substr(6));
        response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                 std::to_string(after.size() - 1) + "/" +
                                                 std::to_string(after.size()));
        return Respond(206, after.substr(first), "audio/mpeg", &response);
      }
      response.set_header("Accept-Ranges", "bytes");
      Respond(200, after, "audio/mpeg", &response);
    });
    Fixture f;
    EXPECT_EQ(f.Get(server.Url("/a.mp3")).status, PartResult::Status::kFailed);
    const PartResult second = f.Get(server.Url("/a.mp3"));
    ASSERT_EQ(second.status, PartResult::Status::kWhole) << second.message;
    EXPECT_TRUE(second.restarted);
    EXPECT_EQ(f.Part(), after);
    // After the mismatch the client fetches the whole file afresh: its last request carries no
    // Range.
    EXPECT_EQ(server.Requests().back().Header("Range"), "");
  }
}

TEST(DownloadFileTest, APageOfTextIsAFailureThatLeavesThePartAlone) {
  const struct {
    const char* type;
    const char* body;
    const char* firstLine;
  } cases[] = {
      {"text/html; charset=utf-8",
       "<!DOCTYPE html>\n<html><head>\n<title>Daily quota used up</title>\n</head></html>",
       "Daily quota used up"},
      {"TEXT/PLAIN", "\n\nno such file\nsecond line", "no such file"},
      {"application/xhtml+xml", "<p>busy &amp; sorry</p>", "busy & sorry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string file = SongBytes(50000);
    std::atomic<int> calls{0};
    HttpServer server([&](const Request&, Response& response) {
      // The first answer leaves 20000 bytes in the .part; every later one is the text page with
      // status 200.
      if (calls++ == 0) return StopHalfWay(response, file, 20000, "\"v1\"");
      Respond(200, c.body, c.type, &response);
    });
    Fixture f;
    f.Get(server.Url("/a.mp3"));
    // The message carries the page's first line of text: the title, the first line that is not
    // blank, or the text with "&amp;" read as "&"; a type in capitals counts as text too.
    const PartResult result = f.Get(server.Url("/a.mp3"), 2);
    EXPECT_EQ(result.status, PartResult::Status::kFailed);
    EXPECT_NE(result.message.find(c.firstLine), std::string::npos) << result.message;
    EXPECT_EQ(server.Requests().size(), 2u);  // another source may help; this one will not
    // The 20000 bytes of the first run stay, neither cut nor overwritten by the page.
    EXPECT_EQ(f.Part(), file.substr(0, 20000));
  }
}

TEST(DownloadFileTest, ATricklingServerFallsBelowTheSpeedFloorAndIsRetried) {
  const std::string file = SongBytes(100000);
  // 1000 bytes at once, then 100 more, one every 100 ms, and the end of the connection.
  HttpServer server([&](const Request&, Response& response) {
    response.set_header("ETag", "\"v1\"");
    response.set_content_provider(
        file.size(), "audio/mpeg", [&](size_t offset, size_t, httplib::DataSink& sink) {
          // Offset 0 gets the first 1000 bytes; from then on one byte per 100 ms, about 10 bytes a
          // second, until offset 1100, where the provider returns false.
          if (offset < 1000) return sink.write(file.data(), 1000);
          return offset < 1100 && server.PauseUnlessStopping(100) &&
                 sink.write(file.data() + offset, 1);
        });
  });
  Fixture f;
  FileDownloadOptions options;
  options.retries = 1;
  options.random = [] { return 0.0; };
  // A floor of 50000 bytes a second for one second: the trickle falls far below it.
  options.speedLimit = 50000;
  options.speedTime = 1;
  const PartResult result = FetchIntoPart(server.Url("/a.mp3"), f.Target(), options);
  EXPECT_EQ(result.status, PartResult::Status::kFailed);
  EXPECT_EQ(result.failure, FailureKind::kTimedOut) << result.message;
  // One retry, so two attempts, each ended by the speed floor and reported as timed out.
  EXPECT_EQ(result.attempts, 2);
}

// A whole .part stays held while its result lives (it is tagged and named then): another
// download of the song, in this process or another, fails instead of writing over it.
TEST(DownloadFileTest, AWholePartIsHeldUntilItsResultGoes) {
  const std::string file = SongBytes(20000);
  HttpServer server(
      [&](const Request& r, Response& response) { ServeFile(r, response, file, "\"v1\""); });
  Fixture f;
  // optional, so the first result can be destroyed mid-test to release its hold.
  std::optional<PartResult> first = f.Get(server.Url("/a.mp3"));
  ASSERT_EQ(first->status, PartResult::Status::kWhole) << first->message;
  const PartResult second = f.Get(server.Url("/a.mp3"));
  EXPECT_EQ(second.status, PartResult::Status::kFailed);
  EXPECT_NE(second.message.find("held by another download"), std::string::npos) << second.message;
  EXPECT_EQ(f.Part(), file);
  first.reset();
  // Released: the next run finds it whole (416) without its body.
  const PartResult third = f.Get(server.Url("/a.mp3"));
  EXPECT_EQ(third.status, PartResult::Status::kWhole) << third.message;
  EXPECT_EQ(server.Requests().back().Header("Range"), "bytes=20000-");
  EXPECT_EQ(f.Part(), file);
}

TEST(DownloadFileTest, AnEarlierVersionsPartIsTakenOverFromItsRecord) {
  const std::string file = SongBytes(5000);
  HttpServer server(
      [&](const Request& r, Response& response) { ServeFile(r, response, file, "\"v1\""); });
  Fixture f;
  // The earlier layout: a plain "song.mp3.part" with its record in ".part.meta" (address,
  // validator and total) and a ".part.lock" file.
  f.dir.Write("song.mp3.part", file.substr(0, 3000));
  f.dir.Write("song.mp3.part.meta",
              "address " + server.Url("/a.mp3") + "\nvalidator \"v1\"\ntotal 5000\n");
  f.dir.Write("song.mp3.part.lock", "");
  const PartResult result = f.Get(server.Url("/a.mp3"));
  ASSERT_EQ(result.status, PartResult::Status::kWhole) << result.message;
  EXPECT_TRUE(result.resumed);
  // The 3000 bytes already there are kept and only the rest is asked for.
  EXPECT_EQ(server.Requests().back().Header("Range"), "bytes=3000-");
  EXPECT_EQ(f.Part(), file);  // and the record and lock file are gone
}

TEST(DownloadFileTest, RetriesOn503AndNeverOn404) {
  const std::string file = SongBytes(1000);
  struct Case {
    int status;
    int retries;
    size_t requests;
    PartResult::Status outcome;
  };
  // Rows: status of the first answer, retries allowed, requests the server should see, outcome; a
  // 503 with two retries takes two requests because the second one succeeds, and a 404 is never
  // retried.
  const Case cases[] = {
      {503, 2, 2, PartResult::Status::kWhole},
      {503, 0, 1, PartResult::Status::kFailed},
      {404, 2, 1, PartResult::Status::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " retries " + std::to_string(c.retries));
    std::atomic<int> calls{0};
    HttpServer server([&](const Request& r, Response& response) {
      if (calls++ == 0) return Respond(c.status, "no", "text/plain", &response);
      ServeFile(r, response, file, "\"v1\"");
    });
    Fixture f;
    const PartResult result = f.Get(server.Url("/a.mp3"), c.retries);
    EXPECT_EQ(result.status, c.outcome) << result.message;
    EXPECT_EQ(server.Requests().size(), c.requests);
    if (c.outcome == PartResult::Status::kFailed) {
      // A failure's message names the status code.
      EXPECT_NE(result.message.find(std::to_string(c.status)), std::string::npos)
          << result.message;
    }
  }
}

TEST(DownloadFileTest, ARefusedConnectionFailsWithTheSystemsWords) {
  Fixture f;
  const int port = servers::ClosedLoopbackPort();
  // The port comes from ClosedLoopbackPort; the failure must be kRefused with the transport's own
  // wording.
  const PartResult result = f.Get("http://127.0.0.1:" + std::to_string(port) + "/a.mp3");
  EXPECT_EQ(result.status, PartResult::Status::kFailed);
  EXPECT_EQ(result.failure, FailureKind::kRefused) << result.message;
  EXPECT_FALSE(result.message.empty());
}

TEST(DownloadFileTest, CancellingKeepsThePart) {
  const std::string file = SongBytes(4 * 1024 * 1024);
  HttpServer server(
      [&](const Request& r, Response& response) { ServeFile(r, response, file, "\"v1\""); });
  Fixture f;
  std::atomic<bool> cancel{false};
  FileDownloadOptions options;
  options.cancel = &cancel;
  options.onProgress = [&](const TransferProgress& p) {
    // Cancels from inside the progress callback once more than 100000 of the 4 MiB have come.
    if (p.received > 100000) cancel = true;
  };
  const PartResult result = FetchIntoPart(server.Url("/a.mp3"), f.Target(), options);
  EXPECT_EQ(result.status, PartResult::Status::kInterrupted);
  const std::string part = f.Part();
  // What arrived before the cancel stays in the .part, a true prefix of the file.
  EXPECT_GT(part.size(), 100000u);
  EXPECT_EQ(part, file.substr(0, part.size()));
}

// What a slow link brings is written while the song still comes, not only when enough
// has gathered or the transfer ends: a process killed meanwhile would lose no more.
TEST(DownloadFileTest, WhatTricklesInReachesThePartWhileTheSongStillComes) {
  const std::string file = SongBytes(20000);
  constexpr size_t kFirst = 5000;
  std::atomic<bool> shown{false};
  HttpServer server([&](const Request&, Response& response) {
    response.set_content_provider(
        file.size(), "audio/mpeg", [&](size_t offset, size_t, httplib::DataSink& sink) {
          // The first call sends 5000 bytes at once; later ones send a byte every 50 ms until the
          // test has seen them, then the rest in one write.
          if (offset == 0) return sink.write(file.data(), kFirst);
          if (shown) return sink.write(file.data() + offset, file.size() - offset);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return sink.write(file.data() + offset, 1);
        });
  });
  Fixture f;
  auto download = std::async(std::launch::async, [&] { return f.Get(server.Url("/a.mp3")); });
  std::string part;
  // Polls every 20 ms, for up to 1000 rounds, until the .part holds the first 5000 bytes.
  for (int i = 0; i < 1000 && part.size() < kFirst; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    part = f.Part();
  }
  // Lets the server finish, also when the wait above ran out, so that the download can return.
  shown = true;
  ASSERT_GE(part.size(), kFirst) << "the .part stayed short while bytes kept coming";
  EXPECT_EQ(part, file.substr(0, part.size()));
  const PartResult result = download.get();
  ASSERT_EQ(result.status, PartResult::Status::kWhole) << result.message;
  EXPECT_EQ(f.Part(), file);
}

TEST(DownloadFileTest, JobsShareOneRatePerHost) {
  const std::string file = SongBytes(2000);
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::vector<Clock::time_point> arrivals;
  int inside = 0;
  int mostInside = 0;
  HttpServer server([&](const Request& r, Response& response) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      arrivals.push_back(Clock::now());
      mostInside = std::max(mostInside, ++inside);
    }
    // Holding each request 150 ms makes overlapping ones show up in `inside`.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::lock_guard<std::mutex> lock(mutex);
    --inside;
    ServeFile(r, response, file, "\"v1\"");
  });
  test_files::ScratchDirectory dir;
  constexpr int kSongs = 6;
  constexpr double kRate = 5;  // a slot every 200 ms
  HostRateLimiter limiter(kRate);
  std::atomic<int> done{0};
  const Clock::time_point start = Clock::now();
  // Three jobs share six songs, and each fetch goes through the one limiter.
  RunJobs(3, kSongs, [&](int i) {
    FileDownloadOptions options;
    options.limiter = &limiter;
    const PartTarget target{dir.Path(), "s.mp3", std::to_string(i), nullptr};
    if (FetchIntoPart(server.Url(std::string("/") + std::to_string(i) + ".mp3"), target, options)
            .status == PartResult::Status::kWhole) {
      ++done;
    }
  }, nullptr);
  EXPECT_EQ(done.load(), kSongs);
  ASSERT_EQ(arrivals.size(), static_cast<size_t>(kSongs));
  std::sort(arrivals.begin(), arrivals.end());
  // The last request cannot come before its slot, five intervals after the first one's,
  // which was taken after `start`. Not measured from the first arrival: a first request
  // may itself come late (by 100-330 ms under Wine's WinInet), shrinking the spread.
  EXPECT_GE(arrivals.back() - start, std::chrono::milliseconds(1000));

  // Without a limit the same jobs run side by side.
  arrivals.clear();
  // `inside` is back at 0 once every request has ended, so only the peak needs resetting.
  mostInside = 0;
  RunJobs(3, kSongs, [&](int i) {
    FileDownloadOptions options;
    const PartTarget target{dir.Path(), "u.mp3", std::to_string(i), nullptr};
    FetchIntoPart(server.Url(std::string("/") + std::to_string(i) + ".mp3"), target, options);
  }, nullptr);
  // Three jobs with 150 ms answers overlap, so at least two requests are inside at once.
  EXPECT_GE(mostInside, 2);
}

TEST(DownloadFileTest, RedirectsAreFollowedAndALoopEnds) {
  const std::string file = SongBytes(30000);
  HttpServer server([&](const Request& r, Response& response) {
    // set_redirect's default status sends /moved on to /a.mp3; /loop sends back to itself with
    // 301.
    if (r.target == "/moved") return response.set_redirect("/a.mp3");
    if (r.target == "/loop") return response.set_redirect("/loop", 301);
    ServeFile(r, response, file, "\"v1\"");
  });
  Fixture f;
  const PartResult moved = f.Get(server.Url("/moved"));
  ASSERT_EQ(moved.status, PartResult::Status::kWhole) << moved.message;
  // answered is the address that finally gave the file, after the redirect.
  EXPECT_EQ(moved.answered, server.Url("/a.mp3"));
  EXPECT_EQ(f.Part(), file);

  const size_t before = server.Requests().size();
  const PartResult loop = f.Get(server.Url("/loop"), 2);
  EXPECT_EQ(loop.status, PartResult::Status::kFailed);
  EXPECT_NE(loop.message.find("redirects"), std::string::npos) << loop.message;
  EXPECT_EQ(server.Requests().size() - before, 11u);  // the first and ten redirects, no retry
}

// The download address fails and the external link breaks off: the song's one .part
// holds the link's bytes, and the rerun continues it from the link.
TEST(SaveSongTest, TheExternalLinksBytesAreContinuedByTheRerun) {
  const std::string fromLink = SongBytes(120000);
  std::atomic<int> linkCalls{0};
  HttpServer server([&](const Request& r, Response& response) {
    if (r.target.find("/link/") == std::string::npos) {
      // Every request to the download address gets 503, so only the link can bring the song.
      return Respond(503, "busy", "text/plain", &response);
    }
    // The link's first answer stops after 50000 bytes, so the first run fails.
    if (linkCalls++ == 0) return StopHalfWay(response, fromLink, 50000, "\"link\"");
    ServeFile(r, response, fromLink, "\"link\"");
  });
  test_files::ScratchDirectory dir;
  SongDownloadOptions options;
  options.directory = dir.Path();
  options.transfer.retries = 0;
  // SongFactsAt gives a song whose download address is /dl/7.mp3 and whose external link is
  // /link/7.mp3.
  const SongFacts facts = test_files::SongFactsAt(server.Url("/dl/7.mp3"), server.Url("/link/7.mp3"));
  EXPECT_EQ(SaveSong(facts, options).status, SongDownloadResult::Status::kFailed);
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].extension(), ".part");
  EXPECT_TRUE(dir.Read(left[0].filename().string()) == fromLink.substr(0, 50000));

  const SongDownloadResult second = SaveSong(facts, options);
  ASSERT_EQ(second.status, SongDownloadResult::Status::kDownloaded) << second.message;
  EXPECT_TRUE(second.resumed);
  // The finished song is named "song - singer.mp3" from the facts, and its .part is gone.
  EXPECT_TRUE(dir.Read("song - singer.mp3") == fromLink);
  const std::vector<Arrived> requests = server.Requests();
  EXPECT_EQ(requests.back().target, "/link/7.mp3");
  // The rerun went back to the link, not to the download address, and resumed at 50000.
  EXPECT_EQ(requests.back().Header("Range"), "bytes=50000-");
  EXPECT_FALSE(std::filesystem::exists(left[0]));
}

TEST(PartRecordTest, CountsRangesAndRecordsReadOnlyWhatTheySay) {
  // Only plain decimal digits count: signs, spaces, letters, an empty string or a value beyond 64
  // bits all give -1, while "0" is a valid count.
  const struct {
    const char* text;
    std::int64_t want;
  } counts[] = {{"0", 0},       {"200000", 200000}, {"", -1},  {"-1", -1}, {"+5", -1},
                {" 5", -1},     {"5 ", -1},         {"5x", -1}, {"99999999999999999999", -1}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseByteCount(c.text), c.want);
  }
  // "*" leaves its own part at -1; a unit other than bytes or a missing "/total" makes both -1; a
  // negative start loses only the first, keeping the total 10.
  const struct {
    const char* text;
    std::int64_t first, total;
  } ranges[] = {{"bytes 100-199/200", 100, 200}, {"bytes */200", -1, 200},
                {"bytes 100-199/*", 100, -1},    {"items 1-2/3", -1, -1},
                {"bytes 1-2", -1, -1},           {"bytes -5-9/10", -1, 10}};
  for (const auto& c : ranges) {
    SCOPED_TRACE(c.text);
    const ContentRange range = ParseContentRange(c.text);
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.total, c.total);
  }
  // A weak ETag cannot make a range safe: Last-Modified serves instead.
  EXPECT_EQ(ValidatorOf("ETag: \"a\"\r\nLast-Modified: x\r\n"), "\"a\"");
  EXPECT_EQ(ValidatorOf("ETag: W/\"a\"\r\nLast-Modified: x\r\n"), "x");
  // Found by download_answer_fuzz: a lone CR would end the If-Range line early.
  EXPECT_EQ(ValidatorOf("ETag: \"a\rRange: x\"\r\nLast-Modified: x\r\n"), "x");
  // A control character inside the ETag rejects it, and with no Last-Modified the validator is "".
  EXPECT_EQ(ValidatorOf("ETag: \"a\x01\"\r\n"), "");
  // Records that earlier versions left beside a .part: unknown lines are skipped.
  const PartRecord record =
      ParsePartRecord("address http://a/1.mp3\r\nnew-field 1\r\nvalidator \"v\"\r\ntotal 12\r\n");
  EXPECT_EQ(record, (PartRecord{"http://a/1.mp3", "\"v\"", 12}));
  // A total that is not a count becomes -1, and a missing address "".
  EXPECT_EQ(ParsePartRecord("validator \"v\"\ntotal x\n"), (PartRecord{"", "\"v\"", -1}));
  // A negative head-room is read as 0.
  EXPECT_EQ(ParsePartRecord("head-room -3\n").headRoom, 0);
}

TEST(StreamRequestTest, HeadersAreReadByName) {
  const std::string headers = "HTTP/1.1 200 OK\r\nETag: \"a b\"\r\ncontent-length:  12 \r\n\r\n";
  // Names match whatever their case; the value keeps its quotes and inner space.
  EXPECT_EQ(ResponseHeader(headers, "etag"), "\"a b\"");
  // Spaces around a value are trimmed: "  12 " gives "12".
  EXPECT_EQ(ResponseHeader(headers, "Content-Length"), "12");
  // A header that is absent gives "".
  EXPECT_EQ(ResponseHeader(headers, "Range"), "");
}

}  // namespace
}  // namespace lumivo

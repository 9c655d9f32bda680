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
#include <string>
#include <thread>
#include <vector>

#include "download/batch.h"
#include "download/file_system.h"
#include "download/part_record.h"
#include "download/song_download.h"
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
  response.set_content_provider(
      file.size(), "audio/mpeg", [bytes](size_t offset, size_t, httplib::DataSink& sink) {
        return offset < bytes->size() &&
               sink.write(bytes->data() + offset, bytes->size() - offset);
      });
}

// The file at `path`, through `path`.part, whatever the answer says.
DownloadTarget At(const std::string& path) {
  DownloadTarget target;
  target.partPath = path + ".part";
  target.finalPath = [path](const std::string&, const std::string&) { return path; };
  return target;
}

struct Fixture {
  test_files::ScratchDirectory dir;
  std::string FinalPath() const { return dir.Path("song.mp3"); }
  FileDownloadResult Get(const std::string& url, int retries = 0) {
    FileDownloadOptions options;
    options.retries = retries;
    options.random = [] { return 0.0; };
    return DownloadFile(url, At(FinalPath()), options);
  }
};

TEST(DownloadFileTest, WholeFileArrivesUnderItsFinalNameOnly) {
  const std::string file = SongBytes(300 * 1024 + 7);
  HttpServer server(
      [&](const Request& r, Response& response) { ServeFile(r, response, file, "\"v1\""); });
  Fixture f;
  std::vector<std::int64_t> seen;
  FileDownloadOptions options;
  options.onProgress = [&](const TransferProgress& p) {
    seen.push_back(p.received);
    EXPECT_EQ(p.total, static_cast<std::int64_t>(file.size()));
  };
  const std::string path = f.FinalPath();
  const FileDownloadResult result =
      DownloadFile(server.Url("/yc/1.mp3"), At(path), options);
  ASSERT_EQ(result.status, FileDownloadResult::Status::kDone) << result.message;
  EXPECT_EQ(f.dir.Read("song.mp3"), file);
  EXPECT_EQ(result.bytes, static_cast<std::int64_t>(file.size()));
  EXPECT_FALSE(f.dir.Exists("song.mp3.part"));
  EXPECT_FALSE(f.dir.Exists("song.mp3.part.meta"));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(server.Requests()[0].Header("Range"), "");
}

// The tags go in here: once, into the whole file, and with the record gone, so that a
// run that dies before the rename starts over instead of appending to a changed file.
TEST(DownloadFileTest, TheStepBeforeTheRenameSeesTheWholeResumedPartWithoutItsRecord) {
  const std::string file = SongBytes(200000);
  std::atomic<int> calls{0};
  HttpServer server([&](const Request& r, Response& response) {
    if (calls++ == 0) return StopHalfWay(response, file, 80000, "\"v1\"");
    ServeFile(r, response, file, "\"v1\"");
  });
  Fixture f;
  DownloadTarget target = At(f.FinalPath());
  int steps = 0;
  target.beforeRename = [&](const std::string& part, const std::string& final, std::int64_t* room) {
    EXPECT_EQ(*room, 0);
    EXPECT_EQ(part, f.FinalPath() + ".part");
    ++steps;
    EXPECT_EQ(final, f.FinalPath());
    EXPECT_TRUE(f.dir.Read("song.mp3.part") == file);
    EXPECT_FALSE(f.dir.Exists("song.mp3.part.meta"));
    f.dir.Write("song.mp3.part", "TAG" + f.dir.Read("song.mp3.part"));
    return std::string("a warning");
  };
  FileDownloadOptions options;
  options.retries = 0;
  ASSERT_EQ(DownloadFile(server.Url("/yc/1.mp3"), target, options).status,
            FileDownloadResult::Status::kFailed);
  EXPECT_EQ(steps, 0);  // a .part that is not whole is never changed
  const FileDownloadResult second = DownloadFile(server.Url("/yc/1.mp3"), target, options);
  ASSERT_EQ(second.status, FileDownloadResult::Status::kDone) << second.message;
  EXPECT_TRUE(second.resumed);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(second.warning, "a warning");
  EXPECT_TRUE(f.dir.Read("song.mp3") == "TAG" + file);
}

// Head room stands ahead of the file's bytes in the .part, through a resume (its offsets
// are the file's), and goes before the rename unless the step filled it.
TEST(DownloadFileTest, HeadRoomStaysAheadOfTheFileThroughAResumeAndGoesUnlessFilled) {
  const std::string file = SongBytes(200000);
  const std::int64_t kRoom = 8192;
  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "filled" : "left");
    std::atomic<int> calls{0};
    HttpServer server([&](const Request& r, Response& response) {
      if (calls++ == 0) return StopHalfWay(response, file, 80000, "\"v1\"");
      ServeFile(r, response, file, "\"v1\"");
    });
    Fixture f;
    DownloadTarget target = At(f.FinalPath());
    target.headRoom = [&](const std::string& final) {
      EXPECT_EQ(final, f.FinalPath());
      return kRoom;
    };
    target.beforeRename = [&](const std::string& part, const std::string&, std::int64_t* room) {
      EXPECT_EQ(*room, kRoom);
      EXPECT_EQ(part, f.FinalPath() + ".part");
      EXPECT_TRUE(f.dir.Read("song.mp3.part") == std::string(kRoom, '\0') + file);
      if (filled) {
        f.dir.Write("song.mp3.part", std::string(kRoom, 'T') + file);
        *room = 0;
      }
      return std::string();
    };
    FileDownloadOptions options;
    options.retries = 0;
    ASSERT_EQ(DownloadFile(server.Url("/yc/1.mp3"), target, options).status,
              FileDownloadResult::Status::kFailed);
    EXPECT_EQ(f.dir.Read("song.mp3.part").size(), kRoom + 80000);
    const FileDownloadResult second = DownloadFile(server.Url("/yc/1.mp3"), target, options);
    ASSERT_EQ(second.status, FileDownloadResult::Status::kDone) << second.message;
    EXPECT_TRUE(second.resumed);
    EXPECT_EQ(server.Requests()[1].Header("Range"), "bytes=80000-");
    const std::string expected = filled ? std::string(kRoom, 'T') + file : file;
    EXPECT_TRUE(f.dir.Read("song.mp3") == expected);
    EXPECT_EQ(second.bytes, static_cast<std::int64_t>(expected.size()));
    EXPECT_FALSE(f.dir.Exists("song.mp3.part"));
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
  const FileDownloadResult first = f.Get(server.Url("/yc/1.mp3"));
  EXPECT_EQ(first.status, FileDownloadResult::Status::kFailed);
  EXPECT_FALSE(f.dir.Exists("song.mp3"));
  EXPECT_EQ(f.dir.Read("song.mp3.part"), file.substr(0, 80000));

  const FileDownloadResult second = f.Get(server.Url("/yc/1.mp3"));
  ASSERT_EQ(second.status, FileDownloadResult::Status::kDone) << second.message;
  EXPECT_TRUE(second.resumed);
  EXPECT_EQ(f.dir.Read("song.mp3"), file);
  EXPECT_FALSE(f.dir.Exists("song.mp3.part"));
  const Arrived resumed = server.Requests().back();
  EXPECT_EQ(resumed.Header("Range"), "bytes=80000-");
  EXPECT_EQ(resumed.Header("If-Range"), "\"v1\"");
}

TEST(DownloadFileTest, APartIsStartedOverWhenTheServerSendsTheWholeFile) {
  struct Case {
    const char* name;
    std::string etagNow;   // what the server calls the file on the second run
    bool honoursRanges;
  };
  const Case cases[] = {
      {"server ignores Range", "\"v1\"", false},
      {"file changed: If-Range mismatch", "\"v2\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = SongBytes(150000);
    const std::string after = c.etagNow == "\"v1\"" ? before : SongBytes(170000).substr(3);
    std::atomic<int> calls{0};
    HttpServer server([&](const Request& r, Response& response) {
      if (calls++ == 0) return StopHalfWay(response, before, 60000, "\"v1\"");
      if (!c.honoursRanges) {
        response.set_header("ETag", c.etagNow);
        return Respond(200, after, "audio/mpeg", &response);
      }
      ServeFile(r, response, after, c.etagNow);
    });
    Fixture f;
    EXPECT_EQ(f.Get(server.Url("/a.mp3")).status, FileDownloadResult::Status::kFailed);
    const FileDownloadResult second = f.Get(server.Url("/a.mp3"));
    ASSERT_EQ(second.status, FileDownloadResult::Status::kDone) << second.message;
    EXPECT_TRUE(second.restarted);
    EXPECT_FALSE(second.resumed);
    EXPECT_EQ(f.dir.Read("song.mp3"), after);
    EXPECT_EQ(server.Requests().back().Header("If-Range"), "\"v1\"");
  }
}

// A server that honours Range but ignores If-Range answers 206 with the rest of its
// current version; only its validator or its total tells that the .part is older.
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
    const std::string after = SongBytes(c.sizeNow + 5).substr(5);
    std::atomic<int> calls{0};
    HttpServer server([&](const Request& r, Response& response) {
      if (calls++ == 0) return StopHalfWay(response, before, 60000, "\"v1\"");
      if (!c.etagNow.empty()) response.set_header("ETag", c.etagNow);
      const std::string range = r.get_header_value("Range");
      if (!range.empty()) {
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
    EXPECT_EQ(f.Get(server.Url("/a.mp3")).status, FileDownloadResult::Status::kFailed);
    const FileDownloadResult second = f.Get(server.Url("/a.mp3"));
    ASSERT_EQ(second.status, FileDownloadResult::Status::kDone) << second.message;
    EXPECT_TRUE(second.restarted);
    EXPECT_EQ(f.dir.Read("song.mp3"), after);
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
    HttpServer server(
        [&](const Request&, Response& response) { Respond(200, c.body, c.type, &response); });
    Fixture f;
    f.dir.Write("song.mp3.part", "earlier bytes");
    f.dir.Write("song.mp3.part.meta", "address " + server.Url("/a.mp3") + "\nvalidator \"v1\"\n");
    const FileDownloadResult result = f.Get(server.Url("/a.mp3"), 2);
    EXPECT_EQ(result.status, FileDownloadResult::Status::kFailed);
    EXPECT_NE(result.message.find(c.firstLine), std::string::npos) << result.message;
    EXPECT_EQ(server.Requests().size(), 1u);  // another source may help; this one will not
    EXPECT_FALSE(f.dir.Exists("song.mp3"));
    EXPECT_EQ(f.dir.Read("song.mp3.part"), "earlier bytes");
  }
}

TEST(DownloadFileTest, ATricklingServerFallsBelowTheSpeedFloorAndIsRetried) {
  const std::string file = SongBytes(100000);
  // 1000 bytes at once, then 100 more, one every 100 ms, and the end of the connection.
  HttpServer server([&](const Request&, Response& response) {
    response.set_header("ETag", "\"v1\"");
    response.set_content_provider(
        file.size(), "audio/mpeg", [&](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset < 1000) return sink.write(file.data(), 1000);
          return offset < 1100 && server.PauseUnlessStopping(100) &&
                 sink.write(file.data() + offset, 1);
        });
  });
  Fixture f;
  FileDownloadOptions options;
  options.retries = 1;
  options.random = [] { return 0.0; };
  options.speedLimit = 50000;
  options.speedTime = 1;
  const std::string path = f.FinalPath();
  const FileDownloadResult result =
      DownloadFile(server.Url("/a.mp3"), At(path), options);
  EXPECT_EQ(result.status, FileDownloadResult::Status::kFailed);
  EXPECT_EQ(result.failure, FailureKind::kTimedOut) << result.message;
  EXPECT_EQ(result.attempts, 2);
  EXPECT_FALSE(f.dir.Exists("song.mp3"));
}

TEST(DownloadFileTest, ARecordThatCannotBeWrittenFailsTheDownload) {
  const std::string file = SongBytes(3000);
  HttpServer server(
      [&](const Request& r, Response& response) { ServeFile(r, response, file, "\"v1\""); });
  Fixture f;
  // A folder with something in it: neither removed nor opened as a file.
  std::filesystem::create_directory(std::filesystem::u8path(f.dir.Path("song.mp3.part.meta")));
  f.dir.Write("song.mp3.part.meta/x", "x");
  const FileDownloadResult result = f.Get(server.Url("/a.mp3"));
  EXPECT_EQ(result.status, FileDownloadResult::Status::kFailed);
  EXPECT_NE(result.message.find("song.mp3.part.meta"), std::string::npos) << result.message;
  EXPECT_FALSE(f.dir.Exists("song.mp3"));
}

// Two downloads of one name, in one process or two, would write one .part at once.
TEST(DownloadFileTest, ANameIsWrittenByOneDownloadAtATime) {
  const std::string file = SongBytes(20000);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> arrived;
  std::atomic<int> calls{0};
  HttpServer server([&](const Request& r, Response& response) {
    if (calls++ == 0) {
      arrived.set_value();
      released.wait();
    }
    ServeFile(r, response, file, "\"v1\"");
  });
  Fixture f;
  std::thread first([&] {
    EXPECT_EQ(f.Get(server.Url("/a.mp3")).status, FileDownloadResult::Status::kDone);
  });
  arrived.get_future().wait();
  const FileDownloadResult second = f.Get(server.Url("/a.mp3"));
  release.set_value();
  first.join();
  EXPECT_EQ(second.status, FileDownloadResult::Status::kFailed);
  EXPECT_NE(second.message.find("another job"), std::string::npos) << second.message;
  EXPECT_EQ(f.dir.Read("song.mp3"), file);

  // Another process holds the lock file beside the .part.
  FileLock other;
  std::string error;
  ASSERT_TRUE(other.Acquire(f.dir.Path("song.mp3.part.lock"), &error)) << error;
  const size_t before = server.Requests().size();
  const FileDownloadResult held = f.Get(server.Url("/a.mp3"));
  EXPECT_EQ(held.status, FileDownloadResult::Status::kFailed);
  EXPECT_NE(held.message.find("another download"), std::string::npos) << held.message;
  EXPECT_EQ(server.Requests().size(), before);
}

TEST(DownloadFileTest, APartThatIsAlreadyWholeIsFinishedWithoutItsBody) {
  const std::string file = SongBytes(5000);
  HttpServer server(
      [&](const Request& r, Response& response) { ServeFile(r, response, file, "\"v1\""); });
  Fixture f;
  f.dir.Write("song.mp3.part", file);
  f.dir.Write("song.mp3.part.meta", "address " + server.Url("/a.mp3") + "\nvalidator \"v1\"\n");
  const FileDownloadResult result = f.Get(server.Url("/a.mp3"));
  ASSERT_EQ(result.status, FileDownloadResult::Status::kDone) << result.message;
  EXPECT_EQ(f.dir.Read("song.mp3"), file);
}

TEST(DownloadFileTest, RetriesOn503AndNeverOn404) {
  const std::string file = SongBytes(1000);
  struct Case {
    int status;
    int retries;
    size_t requests;
    FileDownloadResult::Status outcome;
  };
  const Case cases[] = {
      {503, 2, 2, FileDownloadResult::Status::kDone},
      {503, 0, 1, FileDownloadResult::Status::kFailed},
      {404, 2, 1, FileDownloadResult::Status::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " retries " + std::to_string(c.retries));
    std::atomic<int> calls{0};
    HttpServer server([&](const Request& r, Response& response) {
      if (calls++ == 0) return Respond(c.status, "no", "text/plain", &response);
      ServeFile(r, response, file, "\"v1\"");
    });
    Fixture f;
    const FileDownloadResult result = f.Get(server.Url("/a.mp3"), c.retries);
    EXPECT_EQ(result.status, c.outcome) << result.message;
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_FALSE(f.dir.Exists("song.mp3") && c.outcome == FileDownloadResult::Status::kFailed);
    if (c.outcome == FileDownloadResult::Status::kFailed) {
      EXPECT_NE(result.message.find(std::to_string(c.status)), std::string::npos)
          << result.message;
    }
  }
}

TEST(DownloadFileTest, ARefusedConnectionFailsWithTheSystemsWords) {
  Fixture f;
  const int port = servers::ClosedLoopbackPort();
  const FileDownloadResult result = f.Get("http://127.0.0.1:" + std::to_string(port) + "/a.mp3");
  EXPECT_EQ(result.status, FileDownloadResult::Status::kFailed);
  EXPECT_EQ(result.failure, FailureKind::kRefused) << result.message;
  EXPECT_FALSE(result.message.empty());
  EXPECT_FALSE(f.dir.Exists("song.mp3"));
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
    if (p.received > 100000) cancel = true;
  };
  const std::string path = f.FinalPath();
  const FileDownloadResult result =
      DownloadFile(server.Url("/a.mp3"), At(path), options);
  EXPECT_EQ(result.status, FileDownloadResult::Status::kInterrupted);
  EXPECT_FALSE(f.dir.Exists("song.mp3"));
  const std::string part = f.dir.Read("song.mp3.part");
  EXPECT_GT(part.size(), 100000u);
  EXPECT_EQ(part, file.substr(0, part.size()));
  EXPECT_TRUE(f.dir.Exists("song.mp3.part.meta"));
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
          if (offset == 0) return sink.write(file.data(), kFirst);
          if (shown) return sink.write(file.data() + offset, file.size() - offset);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return sink.write(file.data() + offset, 1);
        });
  });
  Fixture f;
  auto download = std::async(std::launch::async, [&] { return f.Get(server.Url("/a.mp3")); });
  std::string part;
  for (int i = 0; i < 1000 && part.size() < kFirst; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    part = f.dir.Read("song.mp3.part");
  }
  shown = true;
  ASSERT_GE(part.size(), kFirst) << "the .part stayed short while bytes kept coming";
  EXPECT_EQ(part, file.substr(0, part.size()));
  const FileDownloadResult result = download.get();
  ASSERT_EQ(result.status, FileDownloadResult::Status::kDone) << result.message;
  EXPECT_EQ(f.dir.Read("song.mp3"), file);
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
  RunJobs(3, kSongs, [&](int i) {
    FileDownloadOptions options;
    options.limiter = &limiter;
    const std::string path = dir.Path(std::string("s") + std::to_string(i) + ".mp3");
    if (DownloadFile(server.Url(std::string("/") + std::to_string(i) + ".mp3"),
                     At(path), options)
            .status == FileDownloadResult::Status::kDone) {
      ++done;
    }
  }, nullptr);
  EXPECT_EQ(done.load(), kSongs);
  ASSERT_EQ(arrivals.size(), static_cast<size_t>(kSongs));
  std::sort(arrivals.begin(), arrivals.end());
  // The last request cannot come before its slot, five intervals after the first one's;
  // the first may have arrived late by its own delivery time only.
  EXPECT_GE(arrivals.back() - arrivals.front(), std::chrono::milliseconds(800));

  // Without a limit the same jobs run side by side.
  arrivals.clear();
  mostInside = 0;
  RunJobs(3, kSongs, [&](int i) {
    FileDownloadOptions options;
    const std::string path = dir.Path(std::string("u") + std::to_string(i) + ".mp3");
    DownloadFile(server.Url(std::string("/") + std::to_string(i) + ".mp3"),
                 At(path), options);
  }, nullptr);
  EXPECT_GE(mostInside, 2);
}

TEST(DownloadFileTest, RedirectsAreFollowedAndALoopEnds) {
  const std::string file = SongBytes(30000);
  HttpServer server([&](const Request& r, Response& response) {
    if (r.target == "/moved") return response.set_redirect("/a.mp3");
    if (r.target == "/loop") return response.set_redirect("/loop", 301);
    ServeFile(r, response, file, "\"v1\"");
  });
  Fixture f;
  const FileDownloadResult moved = f.Get(server.Url("/moved"));
  ASSERT_EQ(moved.status, FileDownloadResult::Status::kDone) << moved.message;
  EXPECT_EQ(f.dir.Read("song.mp3"), file);

  const size_t before = server.Requests().size();
  const FileDownloadResult loop = f.Get(server.Url("/loop"), 2);
  EXPECT_EQ(loop.status, FileDownloadResult::Status::kFailed);
  EXPECT_NE(loop.message.find("redirects"), std::string::npos) << loop.message;
  EXPECT_EQ(server.Requests().size() - before, 11u);  // the first and ten redirects, no retry
}

// The file's bytes in a .part: what follows the head room its record names.
std::string FileBytesInPart(const test_files::ScratchDirectory& dir, const std::string& part) {
  const std::int64_t room = ParsePartRecord(dir.Read(part + ".meta")).headRoom;
  const std::string bytes = dir.Read(part);
  return bytes.substr(std::min<size_t>(bytes.size(), static_cast<size_t>(room)));
}

// A song whose file is at `download` and `external` on the test server.
SongFacts SongAt(const std::string& download, const std::string& external) {
  const auto fact = [](const std::string& value) { return Fact{Text(value), value}; };
  SongFacts facts;
  facts.category = fact("yc");
  facts.number = fact("7");
  facts.name = fact("song");
  facts.singer = fact("singer");
  facts.downloadAddress = fact(download);
  facts.externalLink = fact(external);
  return facts;
}

// Both sources of a flaky song break off; each keeps its own bytes, and the next run
// continues the one that gave most from where it stopped, never overwriting it from the
// download address.
TEST(SaveSongTest, EachSourceKeepsItsPartAndARerunResumesTheFurthestFromItsOwnSource) {
  const std::string fromDownload = SongBytes(200000);
  std::string fromLink = SongBytes(150001);  // another encoding of the song
  for (char& c : fromLink) c = static_cast<char>(~c);
  std::atomic<bool> flaky{true};
  HttpServer server([&](const Request& r, Response& response) {
    const bool link = r.target.find("/link/") != std::string::npos;
    const std::string& file = link ? fromLink : fromDownload;
    const std::string etag = link ? "\"link\"" : "\"dl\"";
    if (flaky) return StopHalfWay(response, file, link ? 90000 : 30000, etag);
    ServeFile(r, response, file, etag);
  });
  test_files::ScratchDirectory dir;
  SongDownloadOptions options;
  options.directory = dir.Path();
  options.transfer.retries = 0;
  const SongFacts facts = SongAt(server.Url("/dl/7.mp3"), server.Url("/link/7.mp3"));

  const SongDownloadResult first = SaveSong(facts, options);
  EXPECT_EQ(first.status, SongDownloadResult::Status::kFailed);
  EXPECT_TRUE(FileBytesInPart(dir, "song - singer.mp3.part") == fromDownload.substr(0, 30000));
  EXPECT_TRUE(FileBytesInPart(dir, "song - singer.mp3.2.part") == fromLink.substr(0, 90000));

  flaky = false;
  const size_t before = server.Requests().size();
  const SongDownloadResult second = SaveSong(facts, options);
  ASSERT_EQ(second.status, SongDownloadResult::Status::kDownloaded) << second.message;
  EXPECT_TRUE(second.resumed);
  // Bytes that are no MP3 get no tag, and no room ahead of them.
  EXPECT_TRUE(dir.Read("song - singer.mp3") == fromLink);
  ASSERT_EQ(server.Requests().size(), before + 1);
  EXPECT_EQ(server.Requests().back().target, "/link/7.mp3");
  EXPECT_EQ(server.Requests().back().Header("Range"), "bytes=90000-");
  for (const char* left : {"song - singer.mp3.part", "song - singer.mp3.part.meta",
                           "song - singer.mp3.2.part", "song - singer.mp3.2.part.meta"}) {
    EXPECT_FALSE(dir.Exists(left)) << left;
  }
}

// What earlier versions left: one .part whose record names the external link, after the
// download address failed. The rerun continues it from the link.
TEST(SaveSongTest, APartOfTheExternalLinkIsResumedFromTheLinkThoughTheDownloadAddressComesFirst) {
  const std::string fromLink = SongBytes(120000);
  std::atomic<int> linkCalls{0};
  HttpServer server([&](const Request& r, Response& response) {
    if (r.target.find("/link/") == std::string::npos) {
      return Respond(503, "busy", "text/plain", &response);
    }
    if (linkCalls++ == 0) return StopHalfWay(response, fromLink, 50000, "\"link\"");
    ServeFile(r, response, fromLink, "\"link\"");
  });
  test_files::ScratchDirectory dir;
  SongDownloadOptions options;
  options.directory = dir.Path();
  options.transfer.retries = 0;
  const SongFacts facts = SongAt(server.Url("/dl/7.mp3"), server.Url("/link/7.mp3"));
  EXPECT_EQ(SaveSong(facts, options).status, SongDownloadResult::Status::kFailed);
  EXPECT_TRUE(FileBytesInPart(dir, "song - singer.mp3.part") == fromLink.substr(0, 50000));
  EXPECT_FALSE(dir.Exists("song - singer.mp3.2.part"));

  const SongDownloadResult second = SaveSong(facts, options);
  ASSERT_EQ(second.status, SongDownloadResult::Status::kDownloaded) << second.message;
  EXPECT_TRUE(second.resumed);
  EXPECT_TRUE(dir.Read("song - singer.mp3") == fromLink);
  const std::vector<Arrived> requests = server.Requests();
  EXPECT_EQ(requests.back().target, "/link/7.mp3");
  EXPECT_EQ(requests.back().Header("Range"), "bytes=50000-");
}

TEST(PartRecordTest, CountsRangesAndRecordsReadOnlyWhatTheySay) {
  const struct {
    const char* text;
    std::int64_t want;
  } counts[] = {{"0", 0},       {"200000", 200000}, {"", -1},  {"-1", -1}, {"+5", -1},
                {" 5", -1},     {"5 ", -1},         {"5x", -1}, {"99999999999999999999", -1}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseByteCount(c.text), c.want);
  }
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
  EXPECT_EQ(ValidatorOf("ETag: \"a\x01\"\r\n"), "");
  // Older records and unknown lines read alike; a record reads back as written.
  const PartRecord record =
      ParsePartRecord("address http://a/1.mp3\r\nnew-field 1\r\nvalidator \"v\"\r\ntotal 12\r\n");
  EXPECT_EQ(record, (PartRecord{"http://a/1.mp3", "\"v\"", 12}));
  EXPECT_EQ(ParsePartRecord(PartRecordText(record)), record);
  EXPECT_EQ(ParsePartRecord("validator \"v\"\ntotal x\n"), (PartRecord{"", "\"v\"", -1}));
  const PartRecord withRoom{"http://a/1.mp3", "\"v\"", 12, 8192};
  EXPECT_EQ(ParsePartRecord(PartRecordText(withRoom)), withRoom);
  EXPECT_EQ(ParsePartRecord("head-room -3\n").headRoom, 0);
}

TEST(StreamRequestTest, HeadersAreReadByName) {
  const std::string headers = "HTTP/1.1 200 OK\r\nETag: \"a b\"\r\ncontent-length:  12 \r\n\r\n";
  EXPECT_EQ(ResponseHeader(headers, "etag"), "\"a b\"");
  EXPECT_EQ(ResponseHeader(headers, "Content-Length"), "12");
  EXPECT_EQ(ResponseHeader(headers, "Range"), "");
}

}  // namespace
}  // namespace lumivo

// Ctrl-C in the middle of a list: SIGINT to a running lumivo-cli download or analyze,
// with a song's file on its way or with page requests that the site never answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "download_scratch.h"
#include "download_site.h"
#include "lumivo_config.h"
#include "servers/raw_server.h"

extern char** environ;

namespace lumivo {
namespace {

using test_servers::DownloadSite;
using test_files::ScratchDirectory;
using test_servers::Recorded;
using test_servers::RawServer;
using test_servers::Reply;
using test_servers::SiteSong;

using Clock = std::chrono::steady_clock;

// lumivo-cli with `arguments`, its output thrown away; 0 when it could not be started.
pid_t StartCli(const std::vector<std::string>& arguments) {
  const std::string program = LUMIVO_CLI;
  std::vector<std::string> all = {program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) child = 0;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Polls `ready` until it holds or a minute passed; whether it held.
bool WaitFor(const std::function<bool()>& ready) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct Ending {
  int raw = 0;             // waitpid's status
  double seconds = 0;      // from the SIGINT to the end
  bool killed = false;     // it outlived the patience and was killed
};

// SIGINT to `child`, then waits for it; past `patience` it is killed, so that a hang
// fails the test instead of holding it for the site's time limits.
Ending InterruptAndWait(pid_t child, std::chrono::seconds patience) {
  Ending ending;
  const auto sent = Clock::now();
  kill(child, SIGINT);
  while (waitpid(child, &ending.raw, WNOHANG) == 0) {
    if (Clock::now() - sent > patience) {
      kill(child, SIGKILL);
      waitpid(child, &ending.raw, 0);
      ending.killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ending.seconds = std::chrono::duration<double>(Clock::now() - sent).count();
  return ending;
}

// Interrupted in time: exit status 130 well within the 30 s a stalled request would wait
// for its low-speed limit (the stop is seen within about a second).
void ExpectQuickInterrupt(const Ending& ending) {
  ASSERT_FALSE(ending.killed) << "still running " << ending.seconds << " s after SIGINT";
  ASSERT_TRUE(WIFEXITED(ending.raw));
  EXPECT_EQ(WEXITSTATUS(ending.raw), 130);
  EXPECT_LT(ending.seconds, 5.0);
}

std::string PageHost(const Recorded& request) {
  std::string host = request.Header("Host");
  return host.substr(0, host.find(':'));
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each file of the folder (UTF-8 name) with its bytes.
std::map<std::string, std::string> FolderContents(const ScratchDirectory& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir.Path()))) {
    const auto u8 = entry.path().filename().u8string();
    const std::string name(u8.begin(), u8.end());
    contents[name] = dir.Read(name);
  }
  return contents;
}

// A site that takes every request and never answers it.
Reply Stalls(const Recorded&) {
  Reply reply;
  reply.kind = Reply::Kind::kNeverAnswer;
  reply.holdMillis = 600000;  // the server's end lets go of it sooner
  return reply;
}

TEST(CliInterruptTest, CtrlCKeepsThePartAndACompleteArchive) {
  SiteSong done{"40000001", "完", "甲", ""};
  SiteSong slow{"40000002", "慢", "乙", ""};
  slow.size = 4000;
  slow.file = SiteSong::File::kTrickles;
  DownloadSite site({done, slow});
  ScratchDirectory dir;
  const pid_t child = StartCli(
      {"download", "--no-tags", "--mode", "original", "--jobs", "2", "-o", dir.Path(),
       "--archive", dir.Path("archive.txt"), "--connect-to", site.Route(),
       DownloadSite::SongAddress(done.number), DownloadSite::SongAddress(slow.number)});
  ASSERT_NE(child, 0);

  // Wait until the first song is finished and the second is half on disk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline &&
         !(dir.Read("archive.txt") == "yc 40000001\n" && site.FilesInFlight() > 0 &&
           dir.Read(dir.PartOf("慢 - 乙.mp3")).size() >= slow.size / 2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool ready = std::chrono::steady_clock::now() < deadline;
  ASSERT_EQ(kill(child, SIGINT), 0);
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  ASSERT_TRUE(ready) << "the first song never finished or the second never started";
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 130);
  EXPECT_EQ(dir.Read("archive.txt"), "yc 40000001\n");
  EXPECT_EQ(dir.Read("完 - 甲.mp3"), DownloadSite::FileBytes(done));
  EXPECT_FALSE(dir.Exists("慢 - 乙.mp3"));
  const std::string part = dir.Read(dir.PartOf("慢 - 乙.mp3"));
  EXPECT_GE(part.size(), slow.size / 2);
  EXPECT_EQ(part, DownloadSite::FileBytes(slow).substr(0, part.size()));
}

// The analysis's page requests wait on a stalled site for 30 s (and again for each
// retry); Ctrl-C must abandon them, and the requests that pacing held back must not go
// out afterwards.
TEST(CliInterruptTest, CtrlCEndsAtOnceWhilePageRequestsStall) {
  const std::string first = DownloadSite::SongAddress("40000011");
  const std::string second = DownloadSite::SongAddress("40000012");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // the route and the output folder follow
    size_t outBeforeInterrupt;           // page requests that reach the site first
  };
  const Case cases[] = {
      {"analyze, a list", {"analyze", "--jobs", "2", "--input", "LIST"}, 2},
      {"analyze, successive presses", {"analyze", first, second}, 1},
      {"download", {"download", "--jobs", "2", first, second}, 2},
      // The second song's page waits for its turn at the host, 1000 s away.
      {"download, paced", {"download", "--jobs", "2", "--rate", "0.001", first, second}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer site(Stalls);
    ScratchDirectory dir;
    dir.Write("list.txt", first + "\n" + second + "\n");
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) arguments.push_back(a == "LIST" ? dir.Path("list.txt") : a);
    arguments.insert(arguments.end(),
                     {"--connect-to", "127.0.0.1:" + std::to_string(site.port())});
    if (arguments.front() == "download") arguments.insert(arguments.end(), {"-o", dir.Path()});
    const pid_t child = StartCli(arguments);
    ASSERT_NE(child, 0);
    const bool out = WaitFor([&] { return site.Requests().size() >= c.outBeforeInterrupt; });
    // Whatever else the songs ask without waiting is out by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const size_t asked = site.Requests().size();
    const Ending ending = InterruptAndWait(child, std::chrono::seconds(20));
    ASSERT_TRUE(out) << "the page requests never reached the site";
    ExpectQuickInterrupt(ending);
    EXPECT_EQ(site.Requests().size(), asked) << "a request went out after the interrupt";
  }
}

// A hand-picked mode reads the lyrics' mobile page just before the song's file. A rerun
// of an interrupted download, interrupted again while that page stalls, leaves the
// folder as the first run left it, its .part included.
TEST(CliInterruptTest, CtrlCWhileTheLyricsPageStallsKeepsTheEarlierPart) {
  SiteSong song{"40000013", "停", "丙", ""};
  song.size = 4000;
  song.file = SiteSong::File::kTrickles;
  ScratchDirectory dir;
  const auto arguments = [&](const std::string& route) {
    return std::vector<std::string>{"download", "--mode", "original", "-o", dir.Path(),
                                    "--connect-to", route, DownloadSite::SongAddress(song.number)};
  };
  {
    DownloadSite site({song});
    const pid_t child = StartCli(arguments(site.Route()));
    ASSERT_NE(child, 0);
    const bool halfWay = WaitFor([&] {
      for (const auto& [name, bytes] : FolderContents(dir)) {
        if (EndsWith(name, ".part") && bytes.size() >= song.size / 2) return true;
      }
      return false;
    });
    const Ending ending = InterruptAndWait(child, std::chrono::seconds(20));
    ASSERT_TRUE(halfWay) << "the song's file never reached half way";
    ExpectQuickInterrupt(ending);
  }
  const std::map<std::string, std::string> before = FolderContents(dir);

  const std::string songHost = std::string("yc.") + config::kSiteDomain;
  const std::string file = "http://files.example/yc/" + song.number + ".mp3";
  RawServer site([&](const Recorded& request) {
    const std::string host = PageHost(request);
    std::string page;
    if (host == songHost) {
      page = "<script>var SongName   = \"" + song.name + "\";\n"
             "var StaticTime = \"2014-01-01\";</script>\n"
             "<td><span>演唱&nbsp;:&nbsp;" + song.singer + "</span></td>\r\n"
             "jwplayer.setup({ file: \"" + file + "\", });";
    } else if (host == config::kHandlerHost) {
      page = "<mp3 addres=\"" + file + "\" />";
    } else {
      return Stalls(request);
    }
    return Reply{Reply::Kind::kAnswer,
                 test_servers::HttpResponse("200 OK", "Content-Type: text/html; charset=utf-8", page)};
  });
  const pid_t child = StartCli(arguments("127.0.0.1:" + std::to_string(site.port())));
  ASSERT_NE(child, 0);
  const bool stalled = WaitFor([&] {
    for (const Recorded& r : site.Requests()) {
      if (PageHost(r) == config::kMobileHost) return true;
    }
    return false;
  });
  const Ending ending = InterruptAndWait(child, std::chrono::seconds(20));
  ASSERT_TRUE(stalled) << "the lyrics page was never asked";
  ExpectQuickInterrupt(ending);
  EXPECT_EQ(FolderContents(dir), before);
}

}  // namespace
}  // namespace lumivo

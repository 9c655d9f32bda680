// Ctrl-C in the middle of a list: SIGINT to a running lumivo-cli download.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "download_scratch.h"
#include "download_site.h"

extern char** environ;

namespace lumivo {
namespace {

using test_servers::DownloadSite;
using test_files::ScratchDirectory;
using test_servers::SiteSong;

TEST(CliInterruptTest, CtrlCKeepsThePartAndACompleteArchive) {
  SiteSong done{"40000001", "完", "甲", ""};
  SiteSong slow{"40000002", "慢", "乙", ""};
  slow.size = 4000;
  slow.file = SiteSong::File::kTrickles;
  DownloadSite site({done, slow});
  ScratchDirectory dir;
  const std::string program = LUMIVO_CLI;
  std::vector<std::string> arguments = {
      program, "download", "--no-tags", "--mode", "original", "--jobs", "2", "-o", dir.Path(),
      "--archive", dir.Path("archive.txt"), "--connect-to", site.Route(),
      DownloadSite::SongAddress(done.number), DownloadSite::SongAddress(slow.number)};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Wait until the first song is finished and the second is half on disk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline &&
         !(dir.Read("archive.txt") == "yc 40000001\n" && site.FilesInFlight() > 0 &&
           dir.Read("慢 - 乙.mp3.part").size() >= slow.size / 2)) {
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
  const std::string part = dir.Read("慢 - 乙.mp3.part");
  EXPECT_GE(part.size(), slow.size / 2);
  EXPECT_EQ(part, DownloadSite::FileBytes(slow).substr(0, part.size()));
}

}  // namespace
}  // namespace lumivo

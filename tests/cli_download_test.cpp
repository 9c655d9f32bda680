// lumivo-cli download and the list options of analyze, run as child processes (this
// build's own, Linux or Windows) against a loopback music site inside the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis_process.h"
#include "cli/song_list.h"
#include "download/file_system.h"
#include "download_scratch.h"
#include "download_site.h"

namespace lumivo {
namespace {

using test_servers::DownloadSite;
using test_files::ScratchDirectory;
using test_servers::SiteSong;

// The loopback site's files are byte patterns, not audio: these tests compare the
// server's bytes, which --no-tags keeps. Tags have their own tests on the demo song.
test_servers::ProcessResult Cli(std::vector<std::string> arguments) {
  if (!arguments.empty() && arguments.front() == "download") {
    arguments.insert(arguments.begin() + 1, "--no-tags");
  }
  return test_servers::RunProcess(LUMIVO_CLI, arguments);
}

std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

const SiteSong kMoon{"10010001", "月光下的小镇", "林晓",
                     "\r\n\t\t\t第一行<br/>\r\n\t\t\tTom &amp; Jerry&#39;s<BR/>\r\n\t\t\t&#x4E00;<br />\r\n"};

TEST(CliDownloadTest, SongAndLyricsArriveWholeUnderSafeNames) {
  SiteSong unsafe{"10010002", "a/b:c?", "CON", ""};
  unsafe.size = 70000;
  DownloadSite site({kMoon, unsafe});
  ScratchDirectory dir;
  const auto result =
      Cli({"download", "--mode", "original", "--lyrics", "-o", dir.Path("歌曲"), "--connect-to",
           site.Route(), DownloadSite::SongAddress(kMoon.number),
           DownloadSite::SongAddress(unsafe.number)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.Read("歌曲/月光下的小镇 - 林晓.mp3"), DownloadSite::FileBytes(kMoon));
  EXPECT_EQ(dir.Read("歌曲/a_b_c_ - CON.mp3"), DownloadSite::FileBytes(unsafe));
  const TextFileConvention text = SystemTextFileConvention();
  const std::string end = text.lineEnd;
  EXPECT_EQ(dir.Read("歌曲/月光下的小镇 - 林晓.txt"),
            std::string(text.byteOrderMark ? "\xEF\xBB\xBF" : "") + "第一行" + end + "Tom & Jerry's" + end +
                "一" + end);
  EXPECT_FALSE(dir.Exists("歌曲/月光下的小镇 - 林晓.mp3.part"));
  EXPECT_FALSE(dir.Exists("歌曲/a_b_c_ - CON.txt"));  // that song has no lyrics
  // Input order on standard output, whichever job finished first.
  EXPECT_EQ(result.out.find("月光下的小镇 - 林晓.mp3"), result.out.find("saved ") + 6 +
                                                            dir.Path("歌曲/").size())
      << result.out;
  EXPECT_LT(result.out.find("林晓.mp3"), result.out.find("CON.mp3"));
  // Not a terminal: one summary line on standard error (the lyrics-less note aside).
  EXPECT_NE(result.err.find("2 downloaded of 2"), std::string::npos) << result.err;
}

// The user's own file at the song's name is neither kept in the song's place nor
// replaced, not even by --force: the song goes beside it. The song's own file is kept,
// and replaced only by --force; so are its lyrics.
TEST(CliDownloadTest, TheUsersFilesStayAndTheSongsOwnAreKeptUnlessForced) {
  DownloadSite site({kMoon});
  ScratchDirectory dir;
  dir.Write("月光下的小镇 - 林晓.mp3", "mine");
  dir.Write("月光下的小镇 - 林晓.txt", "my own lyrics");
  const std::vector<std::string> common = {"download", "--mode", "original", "--lyrics", "-o",
                                           dir.Path(), "--connect-to", site.Route(),
                                           DownloadSite::SongAddress(kMoon.number)};
  const auto saved = Cli(common);
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(dir.Read("月光下的小镇 - 林晓.mp3"), "mine");
  EXPECT_EQ(dir.Read("月光下的小镇 - 林晓.txt"), "my own lyrics");
  EXPECT_EQ(dir.Read("月光下的小镇 - 林晓 (2).mp3"), DownloadSite::FileBytes(kMoon));
  EXPECT_NE(dir.Read("月光下的小镇 - 林晓 (2).txt").find("第一行"), std::string::npos);
  dir.Write("月光下的小镇 - 林晓 (2).txt", "edited lyrics");
  const auto kept = Cli(common);
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_NE(kept.out.find("kept " + dir.Path("月光下的小镇 - 林晓 (2).txt")), std::string::npos)
      << kept.out;
  EXPECT_EQ(dir.Read("月光下的小镇 - 林晓 (2).txt"), "edited lyrics");

  // The song is new, the lyrics are not: still kept.
  ScratchDirectory other;
  other.Write("月光下的小镇 - 林晓.txt", "my own lyrics");
  const auto fresh = Cli({"download", "--mode", "original", "--lyrics", "-o", other.Path(),
                          "--connect-to", site.Route(), DownloadSite::SongAddress(kMoon.number)});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(other.Read("月光下的小镇 - 林晓.mp3"), DownloadSite::FileBytes(kMoon));
  EXPECT_EQ(other.Read("月光下的小镇 - 林晓.txt"), "my own lyrics");

  std::vector<std::string> forced = common;
  forced.insert(forced.begin() + 1, "--force");
  const auto replaced = Cli(forced);
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(dir.Read("月光下的小镇 - 林晓.mp3"), "mine");
  EXPECT_EQ(dir.Read("月光下的小镇 - 林晓.txt"), "my own lyrics");
  EXPECT_EQ(dir.Read("月光下的小镇 - 林晓 (2).mp3"), DownloadSite::FileBytes(kMoon));
  EXPECT_NE(dir.Read("月光下的小镇 - 林晓 (2).txt").find("第一行"), std::string::npos);
  EXPECT_FALSE(dir.Exists("月光下的小镇 - 林晓 (3).mp3"));
}

// Two songs whose names and singers are the same: neither is lost, kept in the other's
// place or fetched again on a rerun.
TEST(CliDownloadTest, DifferentSongsWithOneNameGetNumberedFiles) {
  SiteSong one{"40000011", "同名", "歌手", ""};
  SiteSong two{"40000012", "同名", "歌手", ""};
  two.size = 60000;
  DownloadSite site({one, two});
  ScratchDirectory dir;
  const std::vector<std::string> arguments = {
      "download", "--mode", "original", "--jobs", "2", "-o", dir.Path(), "--connect-to",
      site.Route(), "--archive", dir.Path("archive.txt"), DownloadSite::SongAddress(one.number),
      DownloadSite::SongAddress(two.number)};
  const auto first = Cli(arguments);
  EXPECT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> saved = {dir.Read("同名 - 歌手.mp3"), dir.Read("同名 - 歌手 (2).mp3")};
  EXPECT_TRUE(std::is_permutation(saved.begin(), saved.end(),
                                  std::vector<std::string>{DownloadSite::FileBytes(one),
                                                           DownloadSite::FileBytes(two)}
                                      .begin()));
  const auto again = Cli(arguments);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_FALSE(dir.Exists("同名 - 歌手 (3).mp3"));
  EXPECT_EQ(std::vector<std::string>({dir.Read("同名 - 歌手.mp3"), dir.Read("同名 - 歌手 (2).mp3")}),
            saved);

  // Without the archive, the rerun finds each song under its own name.
  const auto kept = Cli({"download", "--mode", "original", "-o", dir.Path(), "--connect-to",
                         site.Route(), DownloadSite::SongAddress(two.number),
                         DownloadSite::SongAddress(one.number)});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_NE(kept.err.find("2 kept"), std::string::npos) << kept.err;
  EXPECT_FALSE(dir.Exists("同名 - 歌手 (3).mp3"));
}

TEST(CliDownloadTest, AQuotaPageIsAFailureUnlessTheExternalLinkHasTheSong) {
  SiteSong everywhere{"40000001", "满", "额", ""};
  everywhere.file = SiteSong::File::kQuotaPage;
  SiteSong first{"40000002", "镜", "像", ""};
  first.file = SiteSong::File::kQuotaPageFirst;
  DownloadSite site({everywhere, first});
  ScratchDirectory dir;
  const auto result = Cli({"download", "--mode", "original", "-o", dir.Path(), "--connect-to",
                           site.Route(), DownloadSite::SongAddress(everywhere.number),
                           DownloadSite::SongAddress(first.number)});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_FALSE(dir.Exists("满 - 额.mp3"));
  EXPECT_EQ(dir.Read("镜 - 像.mp3"), DownloadSite::FileBytes(first));
  // The page's first line of text says why, without the page's escape sequence.
  EXPECT_NE(result.err.find("Quota used up"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
}

TEST(CliDownloadTest, ASongBelowTheSpeedFloorFails) {
  SiteSong slow{"40000003", "慢", "歌", ""};
  slow.file = SiteSong::File::kTrickles;
  DownloadSite site({slow});
  ScratchDirectory dir;
  const auto result = Cli({"download", "--mode", "original", "-o", dir.Path(), "--connect-to",
                           site.Route(), "--retries", "0", "--speed-limit", "100000",
                           "--speed-time", "1", DownloadSite::SongAddress(slow.number)});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_FALSE(dir.Exists("慢 - 歌.mp3"));
  EXPECT_NE(result.err.find("1 failed"), std::string::npos) << result.err;
}

TEST(CliAnalyzeListTest, ServerTextReachesTheTerminalOnlyWithoutControlCharacters) {
  const SiteSong song{"40000004", "名\x1b]0;title\x07\x1b[2J字", "人", ""};
  DownloadSite site({song});
  const auto plain = Cli({"analyze", "--mode", "original", "--connect-to", site.Route(),
                          DownloadSite::SongAddress(song.number)});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("名"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find_first_of("\x1b\x07"), std::string::npos) << plain.out;
  // --raw promises the box's bytes as they are.
  const auto raw = Cli({"analyze", "--mode", "original", "--raw", "--connect-to", site.Route(),
                        DownloadSite::SongAddress(song.number)});
  EXPECT_NE(raw.out.find("\x1b]0;title\x07"), std::string::npos);
}

// The site's handler stands where the file's address should be: the answer that carries
// the song names its extension, and the check for a file already there uses that name.
TEST(CliDownloadTest, ASongBehindAHandlerIsSavedAsAudioAndKeptOnTheNextRun) {
  SiteSong redirects{"10010011", "转向", "甲", ""};
  redirects.address = SiteSong::Address::kHandlerRedirects;
  SiteSong sendsAudio{"10010012", "直送", "乙", ""};
  sendsAudio.address = SiteSong::Address::kHandlerSendsAudio;
  DownloadSite site({redirects, sendsAudio});
  ScratchDirectory dir;
  const std::vector<std::string> arguments = {
      "download", "--mode", "original", "-o", dir.Path(), "--connect-to", site.Route(),
      DownloadSite::SongAddress(redirects.number), DownloadSite::SongAddress(sendsAudio.number)};
  const auto first = Cli(arguments);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(dir.Read("转向 - 甲.mp3") == DownloadSite::FileBytes(redirects));
  EXPECT_TRUE(dir.Read("直送 - 乙.mp3") == DownloadSite::FileBytes(sendsAudio));
  EXPECT_FALSE(dir.Exists("转向 - 甲.ashx"));
  EXPECT_FALSE(dir.Exists("直送 - 乙.ashx"));
  // The handler's redirect to another host and port went the route's way too, rather
  // than the file coming from the external link after it failed.
  const auto arrivals = site.Arrivals();
  EXPECT_TRUE(std::any_of(arrivals.begin(), arrivals.end(), [&](const DownloadSite::Arrival& a) {
    return a.host == "media.example" && a.target == "/yc/" + redirects.number + ".mp3";
  }));

  // The rerun finds both under the names the answers gave them (these bytes are no MP3,
  // so they carry no tag: the song's own bytes tell).
  const auto second = Cli(arguments);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("kept " + dir.Path("转向 - 甲.mp3")), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("kept " + dir.Path("直送 - 乙.mp3")), std::string::npos) << second.out;
  EXPECT_FALSE(dir.Exists("直送 - 乙 (2).mp3"));
}

// Names come from the facts as the page wrote them: a Hangul title stays, and a singer
// cut with markup around it loses the tags and its references are decoded.
TEST(CliDownloadTest, NamesKeepWhatGbkLacksAndLoseTheMarkup) {
  const SiteSong song{"10010013", "星河 사랑",
                      "<a href=\"/u?id=7&amp;k=1\" class=\"name\">林&amp;晓</a>&nbsp;",
                      "사랑<br/>Tom &amp; Jerry"};
  DownloadSite site({song});
  ScratchDirectory dir;
  const auto result = Cli({"download", "--mode", "original", "--lyrics", "-o", dir.Path(),
                           "--connect-to", site.Route(), DownloadSite::SongAddress(song.number)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(dir.Read("星河 사랑 - 林&晓.mp3") == DownloadSite::FileBytes(song)) << result.out;
  const TextFileConvention text = SystemTextFileConvention();
  EXPECT_EQ(dir.Read("星河 사랑 - 林&晓.txt"),
            std::string(text.byteOrderMark ? "\xEF\xBB\xBF" : "") + "사랑" + text.lineEnd +
                "Tom & Jerry" + text.lineEnd);
}

// Earlier versions named the .part after the handler's extension; its bytes are not lost.
TEST(CliDownloadTest, AListWithFailuresReportsEachAndTheArchiveContinuesIt) {
  SiteSong missing{"20000001", "缺", "无", ""};
  missing.file = SiteSong::File::kMissing;
  SiteSong broken{"20000002", "断", "半", ""};
  broken.file = SiteSong::File::kStopsHalfWay;
  DownloadSite site({kMoon, missing, broken});
  ScratchDirectory dir;
  dir.Write("list.txt", "# three songs\r\n" + DownloadSite::SongAddress(missing.number) +
                            "\r\n\r\n" + DownloadSite::SongAddress(kMoon.number) + "\n  # done\n" +
                            DownloadSite::SongAddress(broken.number) + "\n");
  const std::vector<std::string> arguments = {
      "download", "--mode",    "original",      "--input",    dir.Path("list.txt"),
      "-o",       dir.Path(),  "--connect-to",  site.Route(), "--archive",
      dir.Path("archive.txt"), "--retries",     "1",          "--json"};
  const auto first = Cli(arguments);
  EXPECT_EQ(first.status, 1) << first.err;
  std::vector<std::string> events;
  for (const nlohmann::json& e : JsonLines(first.out)) {
    if (e["event"] == "progress" || e["event"] == "started") continue;
    events.push_back(e["event"].get<std::string>() + " " + std::to_string(e["index"].get<int>()));
    if (e["event"] == "failed") {
      EXPECT_FALSE(e["message"].get<std::string>().empty());
    }
  }
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"failed 0", "failed 2", "finished 1"}));
  EXPECT_EQ(dir.Read("archive.txt"), "yc 10010001\n");
  // Nothing half-written under a final name; the broken song's .part waits for a rerun.
  EXPECT_FALSE(dir.Exists("断 - 半.mp3"));
  EXPECT_FALSE(dir.Exists("缺 - 无.mp3"));
  EXPECT_NE(dir.PartOf("断 - 半.mp3"), "");

  const size_t before = site.Arrivals().size();
  const auto second = Cli(arguments);
  EXPECT_EQ(second.status, 1);
  for (size_t i = before; i < site.Arrivals().size(); ++i) {
    EXPECT_EQ(site.Arrivals()[i].target.find(kMoon.number), std::string::npos)
        << "an archived song was fetched again: " << site.Arrivals()[i].target;
  }
  bool skipped = false;
  for (const nlohmann::json& e : JsonLines(second.out)) {
    if (e["index"] == 1) skipped = skipped || e["status"] == "in-archive";
  }
  EXPECT_TRUE(skipped) << second.out;
}

TEST(CliDownloadTest, UsageAndListErrorsSayOneLine) {
  ScratchDirectory dir;
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"download"}, 2},
      {{"download", "--jobs", "0", "x"}, 2},
      {{"analyze", "--jobs", "17", "x"}, 2},
      {{"download", "--connect-to", "nohost", "x"}, 2},
      {{"download", "--rate", "1e-10", "x"}, 2},
      {{"analyze", "--rate", "0.0009", "x"}, 2},
      {{"download", "--rate", "nan", "x"}, 2},
      {{"download", "--speed-time", "0", "x"}, 2},
      {{"download", "--speed-limit", "-1", "x"}, 2},
      {{"download", "--input", dir.Path("no-such-list.txt")}, 1},
      {{"analyze", "--input", dir.Path("no-such-list.txt")}, 1},
      {{"download", "--archive", dir.Path("no/such/dir/archive"), "x"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const auto result = Cli(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(LineCount(result.err), 1) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// A folder that cannot take the songs is one message before any request, not a
// failure of every song after its analysis.
TEST(CliDownloadTest, ABadFolderIsFoundBeforeAnyRequest) {
  DownloadSite site({kMoon});
  ScratchDirectory dir;
  dir.Write("a-file", "x");
  for (const std::string& folder : {dir.Path("a-file"), dir.Path("a-file/below")}) {
    SCOPED_TRACE(folder);
    const auto result = Cli({"download", "--connect-to", site.Route(), "-o", folder,
                             DownloadSite::SongAddress(kMoon.number)});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(LineCount(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("folder"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(site.Arrivals().empty());
  EXPECT_EQ(dir.Read("a-file"), "x");
}

// The progress line on a terminal: each running song keeps its own figure, and a
// finished one leaves the line, so that the figure never jumps between songs.
TEST(ListOutputTest, EachRunningSongHasItsOwnFigure) {
  std::ostringstream err;
  std::streambuf* const before = std::cerr.rdbuf(err.rdbuf());
  cli::ListOutput output(5, true);
  output.SetTransfer(1, 50, 100);
  output.SetTransfer(3, 1000, 4000);
  output.Draw(true);
  output.SetTransfer(1, 60, 100);
  output.SongDone(3, false);
  output.Draw(true);
  output.Finish();
  std::cerr.rdbuf(before);
  std::vector<std::string> lines;
  std::istringstream drawn(err.str());
  for (std::string line; std::getline(drawn, line, '\r');) {
    if (line.find('[') != std::string::npos) lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 3u) << err.str();
  EXPECT_NE(lines[0].find("#2 50% #4 25%"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("#2 60%"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("#4"), std::string::npos) << lines[1];
  EXPECT_NE(lines.back().find("#2 60%"), std::string::npos) << lines.back();
  EXPECT_EQ(lines.back().find("#4"), std::string::npos) << lines.back();
}

TEST(CliAnalyzeListTest, JobsShareThePerHostRateAndRunSideBySideWithoutIt) {
  std::vector<SiteSong> songs;
  for (int i = 0; i < 5; ++i) songs.push_back({"3000000" + std::to_string(i), "歌", "人", ""});
  DownloadSite site(songs, 100);
  ScratchDirectory dir;
  std::string list;
  for (const SiteSong& s : songs) list += DownloadSite::SongAddress(s.number) + "\n";
  dir.Write("list.txt", list);

  const auto limited = Cli({"analyze", "--mode", "original", "--jobs", "4", "--rate", "5",
                            "--input", dir.Path("list.txt"), "--connect-to", site.Route()});
  EXPECT_EQ(limited.status, 0) << limited.err;
  // Plain output keeps the input order.
  size_t at = 0;
  for (const SiteSong& s : songs) {
    const size_t found = limited.out.find("音乐编号：" + s.number);
    ASSERT_NE(found, std::string::npos);
    EXPECT_GE(found, at);
    at = found;
  }
  std::vector<std::chrono::steady_clock::time_point> songPages;
  for (const auto& a : site.Arrivals()) {
    if (a.host.rfind("yc.", 0) == 0) songPages.push_back(a.at);
  }
  ASSERT_EQ(songPages.size(), songs.size());
  std::sort(songPages.begin(), songPages.end());
  // Five requests to one host at five a second leave at least 0.8 s between the first
  // and the last start; the first one's own setup (slow under Wine) eats into the gap
  // seen here. Four jobs with a limit each would send four at once: at most 0.2 s.
  EXPECT_GE(songPages.back() - songPages.front(), std::chrono::milliseconds(500));

  DownloadSite free(songs, 300);
  const auto unlimited = Cli({"analyze", "--mode", "original", "--jobs", "4", "--rate", "0",
                              "--json", "--input", dir.Path("list.txt"), "--connect-to",
                              free.Route()});
  EXPECT_EQ(unlimited.status, 0) << unlimited.err;
  EXPECT_GE(free.MostAtOnce(), 2);
  std::vector<int> indexes;
  for (const nlohmann::json& j : JsonLines(unlimited.out)) indexes.push_back(j["index"]);
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace lumivo

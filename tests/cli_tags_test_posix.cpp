// Tags and names of songs saved by lumivo-cli download from the demo site, read back by
// mutagen (tests/read_tags.py), which is not the writer under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis_demo_site.h"
#include "download/song_part.h"
#include "download/song_tags.h"
#include "download_scratch.h"

namespace lumivo {
namespace {

using test_files::ScratchDirectory;
using test_servers::DemoSite;

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Song(const std::string& category, const std::string& number) {
  return "http://" + category + ".lumivo.example/" + number + ".html";
}

// lumivo-cli download with these arguments against `site`; its standard output.
std::string Download(const DemoSite& site, const std::string& arguments, int* status) {
  return test_servers::RunProgram(
      LUMIVO_CLI, "download --connect-to 127.0.0.1:" + std::to_string(site.port()) + " " +
                      arguments + " 2>&1",
      status);
}

nlohmann::json ReadTags(const std::string& path) {
  int status = -1;
  const std::string out = test_servers::RunProgram(LUMIVO_SYSTEM_PYTHON,
                                                   Quoted(LUMIVO_READ_TAGS) + " " + Quoted(path),
                                                   &status);
  EXPECT_EQ(status, 0) << out;
  return nlohmann::json::parse(out, nullptr, false);
}

std::string ServedSong() {
  std::FILE* file = std::fopen(LUMIVO_DEMO_SONG_FILE, "rb");
  std::string bytes;
  char buffer[4096];
  size_t n = 0;
  while (file != nullptr && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  if (file != nullptr) std::fclose(file);
  return bytes;
}

// The lyrics file's text as the tag holds it: no byte-order mark, "\n" between lines.
std::string LyricsAsTagged(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

nlohmann::json Text(const std::string& value, int encoding = 3) {
  return {{"encoding", encoding}, {"text", nlohmann::json::array({value})}};
}

class CliTagsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = new DemoSite(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(site_->port(), 0) << "the demo site did not start"; }
  static DemoSite* site_;
};
DemoSite* CliTagsTest::site_ = nullptr;

TEST_F(CliTagsTest, AnOriginalSongCarriesEveryFactOfItsPage) {
  ScratchDirectory dir;
  int status = -1;
  const std::string out = Download(*site_, "--mode original --lyrics -o " + Quoted(dir.Path()) +
                                               " " + Song("yc", "10010001"), &status);
  ASSERT_EQ(status, 0) << out;
  const std::string file = "月光下的小镇 - 林小雨.mp3";
  const nlohmann::json tags = ReadTags(dir.Path(file));
  EXPECT_EQ(tags["version"], nlohmann::json::array({2, 4, 0}));
  const nlohmann::json want = {
      {"TIT2", Text("月光下的小镇")},
      {"TPE1", Text("林小雨")},
      {"TEXT", Text("陈默")},
      {"TCOM", Text("林小雨")},
      // The page's cells for these two are links: the names, not the link's markup.
      {"TIPL", {{"encoding", 3}, {"people", nlohmann::json::array({nlohmann::json::array({"arranger", "周远"}),
                                                         nlohmann::json::array({"mix", "吴桐"})})}}},
      {"TDRC", Text("2013-08-17")},
      {"TXXX:CATEGORY", Text("原创")},
      {"WOAF", {{"url", Song("yc", "10010001")}}},
      {"USLT::zho", {{"encoding", 3}, {"text", LyricsAsTagged(dir.Read("月光下的小镇 - 林小雨.txt"))}}},
  };
  EXPECT_EQ(tags["frames"], want);
  EXPECT_NE(want["USLT::zho"]["text"], "");
  // The audio after the tag is the server's, byte for byte.
  const std::string saved = dir.Read(file);
  ASSERT_GT(tags["size"].get<size_t>(), 0u);
  EXPECT_TRUE(saved.substr(tags["size"].get<size_t>()) == ServedSong());
}

TEST_F(CliTagsTest, ACoverNamesItsOriginalArtistAndId3v23IsUtf16) {
  ScratchDirectory dir;
  int status = -1;
  const std::string out = Download(*site_, "--id3v2.3 -o " + Quoted(dir.Path()) + " " +
                                               Song("fc", "12915587"), &status);
  ASSERT_EQ(status, 0) << out;
  const nlohmann::json tags = ReadTags(dir.Path("青石巷（翻唱） - 小雨.mp3"));
  EXPECT_EQ(tags["version"], nlohmann::json::array({2, 3, 0}));
  const nlohmann::json& frames = tags["frames"];
  EXPECT_EQ(frames["TIT2"], Text("青石巷（翻唱）", 1));
  EXPECT_EQ(frames["TPE1"], Text("小雨", 1));
  EXPECT_EQ(frames["TOPE"], Text("老周", 1));
  EXPECT_EQ(frames["TXXX:CATEGORY"], Text("翻唱", 1));
  EXPECT_EQ(frames["USLT::zho"]["text"], "青石巷口的雨\n落了整整一夜\n你撑伞走过");
  // v2.3 has no TDRC: the year and the day come in TYER and TDAT, which mutagen joins.
  EXPECT_EQ(frames["TDRC"]["text"], nlohmann::json::array({"2014-05-01"}));
  EXPECT_FALSE(frames.contains("TEXT"));  // the page names no lyricist
}

TEST_F(CliTagsTest, NoTagsKeepsTheServersBytes) {
  ScratchDirectory dir;
  int status = -1;
  const std::string out = Download(*site_, "--no-tags --json -o " + Quoted(dir.Path()) + " " +
                                               Song("yc", "10010001"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(dir.Read("月光下的小镇 - 林小雨.mp3") == ServedSong());
  EXPECT_NE(out.find("\"tagged\":false"), std::string::npos) << out;
}

TEST_F(CliTagsTest, AResumedDownloadEndsTaggedOnceOverTheServersBytes) {
  ScratchDirectory dir;
  const std::string args = "--json --retries 0 -o " + Quoted(dir.Path()) + " " + Song("yc", "10010001");
  {
    DemoSite stopping("--fail-song yc/10010001=half");
    ASSERT_NE(stopping.port(), 0);
    int status = -1;
    const std::string out = Download(stopping, args, &status);
    ASSERT_EQ(status, 1) << out;
  }
  // A .part is never tagged: after the zeros kept for the tag, it holds the start of
  // the server's bytes.
  const std::string partName = dir.PartOf("月光下的小镇 - 林小雨.mp3");
  ASSERT_NE(partName, "");
  const std::int64_t room = PartRoom(dir.Path(partName));
  ASSERT_GT(room, 0);
  std::string part = dir.Read(partName);
  ASSERT_GT(part.size(), static_cast<size_t>(room));
  part.erase(0, static_cast<size_t>(room));
  const std::string served = ServedSong();
  ASSERT_GT(part.size(), 0u);
  ASSERT_LT(part.size(), served.size());
  EXPECT_TRUE(served.compare(0, part.size(), part) == 0);

  // The .part came from the song's last address (the first failed the same way): the
  // first answers 404 this time, so the rerun goes on from the .part's own address.
  DemoSite resuming("--fail-song yc/10010001=404x1");
  ASSERT_NE(resuming.port(), 0);
  int status = -1;
  const std::string out = Download(resuming, args, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\"resumed\":true"), std::string::npos) << out;
  const std::string saved = dir.Read("月光下的小镇 - 林小雨.mp3");
  const nlohmann::json tags = ReadTags(dir.Path("月光下的小镇 - 林小雨.mp3"));
  EXPECT_EQ(tags["frames"]["TIT2"], Text("月光下的小镇"));
  ASSERT_GT(tags["size"].get<size_t>(), 0u);
  EXPECT_TRUE(saved.substr(tags["size"].get<size_t>()) == served);
  EXPECT_EQ(saved.find("ID3", 1), std::string::npos);  // one tag, not two

  // A third run keeps the song as it is.
  const std::string again = Download(resuming, args, &status);
  EXPECT_EQ(status, 0) << again;
  EXPECT_TRUE(dir.Read("月光下的小镇 - 林小雨.mp3") == saved);
}

TEST_F(CliTagsTest, TemplatesMakeFoldersAndSameNamesGetNumbers) {
  ScratchDirectory dir;
  int status = -1;
  std::string out = Download(*site_, "--lyrics --name '{singer}/{name} ({original})' -o " +
                                         Quoted(dir.Path()) + " " + Song("yc", "10010001") + " " +
                                         Song("fc", "12915587"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(dir.Exists("林小雨/月光下的小镇.mp3")) << out;
  EXPECT_TRUE(dir.Exists("林小雨/月光下的小镇.txt")) << out;
  EXPECT_TRUE(dir.Exists("小雨/青石巷（翻唱） (老周).mp3")) << out;
  EXPECT_EQ(ReadTags(dir.Path("小雨/青石巷（翻唱） (老周).mp3"))["frames"]["TOPE"], Text("老周"));

  // Two songs of one list under one name: the second is numbered, its lyrics with it.
  // (The demo site serves one chime for every song: only their tags tell them apart.)
  out = Download(*site_, "--lyrics --jobs 2 --name '{category}' -o " + Quoted(dir.Path()) +
                             " " + Song("yc", "10010001") + " " + Song("yc", "10010002"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(dir.Exists("原创.mp3") && dir.Exists("原创 (2).mp3")) << out;
  EXPECT_NE(dir.Read("原创.txt"), dir.Read("原创 (2).txt"));
  // A rerun finds each song under its own name, also after the user deleted one.
  std::filesystem::remove(std::filesystem::u8path(dir.Path("原创.mp3")));
  out = Download(*site_, "--jobs 2 --name '{category}' -o " + Quoted(dir.Path()) + " " +
                             Song("yc", "10010001") + " " + Song("yc", "10010002"), &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("1 downloaded, 1 kept"), std::string::npos) << out;
  EXPECT_FALSE(dir.Exists("原创 (3).mp3"));
  EXPECT_NE(ReadTags(dir.Path("原创.mp3"))["frames"]["WOAF"], ReadTags(dir.Path("原创 (2).mp3"))["frames"]["WOAF"]);
}

TEST_F(CliTagsTest, ABadTemplateIsAUsageError) {
  for (const char* bad : {"{title}", "{name", "name}", "{singer}/"}) {
    SCOPED_TRACE(bad);
    int status = -1;
    const std::string out =
        Download(*site_, std::string("--name '") + bad + "' " + Song("yc", "10010001"), &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_EQ(out.rfind("lumivo-cli download: --name: ", 0), 0u) << out;
  }
}

// The Windows build (its own TagLib, built from Debian's source by MinGW-w64) saves the
// very same file; compared when the windows64 preset has been built beside this one,
// as tools/test-all.sh does before it runs the tests.
TEST_F(CliTagsTest, TheWindowsBuildWritesTheSameTags) {
  const std::string windows = std::string(LUMIVO_WINDOWS64_BUILD) + "/src/cli/lumivo-cli.exe";
  const std::string wine = std::string(LUMIVO_WINDOWS64_BUILD) + "/wine-run.sh";
  std::FILE* exe = std::fopen(windows.c_str(), "rb");
  if (exe == nullptr) GTEST_SKIP() << "no windows64 build at " << LUMIVO_WINDOWS64_BUILD;
  std::fclose(exe);
  ScratchDirectory linuxDir, windowsDir;
  const std::string route = " --connect-to 127.0.0.1:" + std::to_string(site_->port());
  const std::string songs = " --mode original --lyrics --name '{singer}/{name}' " +
                            Song("yc", "10010001") + " " + Song("fc", "12915587");
  int status = -1;
  std::string out = Download(*site_, "-o " + Quoted(linuxDir.Path()) + songs, &status);
  ASSERT_EQ(status, 0) << out;
  out = test_servers::RunProgram(wine, Quoted(windows) + " download" + route + " -o " +
                                           Quoted(windowsDir.Path()) + songs + " 2>&1",
                                 &status);
  ASSERT_EQ(status, 0) << out;
  for (const char* file : {"林小雨/月光下的小镇.mp3", "小雨/青石巷（翻唱）.mp3"}) {
    SCOPED_TRACE(file);
    const nlohmann::json fromLinux = ReadTags(linuxDir.Path(file));
    EXPECT_EQ(ReadTags(windowsDir.Path(file)), fromLinux);
    EXPECT_GE(fromLinux["frames"].size(), 6u);
    EXPECT_TRUE(windowsDir.Read(file) == linuxDir.Read(file));
  }
}

// The bytes after the ID3v2 tag that starts the file.
std::string AfterLeadingTag(const std::string& bytes) {
  if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return bytes;
  size_t size = 10;
  for (int i = 6; i < 10; ++i) size += static_cast<size_t>(bytes[i] & 0x7F) << (7 * (9 - i));
  return bytes.substr(std::min(size, bytes.size()));
}

// Frames the file had are kept unless ours replace the same frame: written in place, into
// head room kept ahead of the file (the file keeps its size, the audio its place), or
// ahead of the audio by a copy when the room is too small for the frames.
TEST(SongTagsTest, TheFilesOwnFramesStayBesideOurs) {
  for (const std::int64_t room : {0, 8192, 16}) {
    SCOPED_TRACE(room);
    ScratchDirectory dir;
    dir.Write("song.mp3", ServedSong());
    int status = -1;
    const std::string script =
        "import mutagen.id3 as i, sys; t = i.ID3(); "
        "t.add(i.TIT2(encoding=3, text=['旧名'])); t.add(i.TPE2(encoding=3, text=['乐队'])); "
        "t.add(i.USLT(encoding=3, lang='eng', desc='', text='old words')); "
        "t.add(i.TIPL(encoding=3, people=[['producer', '甲'], ['mix', '乙']])); "
        "t.save(sys.argv[1])";
    const std::string out = test_servers::RunProgram(
        LUMIVO_SYSTEM_PYTHON, "-c " + Quoted(script) + " " + Quoted(dir.Path("song.mp3")), &status);
    ASSERT_EQ(status, 0) << out;
    const std::string served = dir.Read("song.mp3");
    dir.Write("song.mp3", std::string(static_cast<size_t>(room), '\0') + served);
    SongTags tags;
    tags.title = "月光";
    tags.mixer = "吴桐";
    tags.lyrics = "一\n二";
    const TagWriteResult result =
        WriteSongTags(dir.Path("song.mp3"), ".mp3", tags, Id3Version::kV24, room);
    ASSERT_TRUE(result.written) << result.message;
    EXPECT_EQ(result.headRoomLeft, 0);
    const nlohmann::json frames = ReadTags(dir.Path("song.mp3"))["frames"];
    EXPECT_EQ(frames["TIT2"], Text("月光"));
    EXPECT_EQ(frames["TPE2"], Text("乐队"));
    EXPECT_EQ(frames["USLT::eng"]["text"], "old words");
    EXPECT_EQ(frames["USLT::zho"]["text"], "一\n二");
    EXPECT_EQ(frames["TIPL"]["people"],
              nlohmann::json::parse(R"([["producer", "甲"], ["mix", "吴桐"]])"));
    EXPECT_EQ(frames.size(), 5u) << frames;
    const std::string tagged = dir.Read("song.mp3");
    EXPECT_TRUE(AfterLeadingTag(tagged) == AfterLeadingTag(served));
    if (room == 8192) {
      EXPECT_EQ(tagged.size(), room + served.size());
    }
  }
}

// Room ahead of what is no MP3 (a page saved under .mp3) gets no tag and is left for the
// caller to remove: the file is never half rewritten.
TEST(SongTagsTest, RoomAheadOfAnythingButAnMp3IsLeftAsItWas) {
  ScratchDirectory dir;
  const std::string page = "<html>quota</html>" + std::string(100000, 'x');
  dir.Write("page.mp3", std::string(4096, '\0') + page);
  SongTags tags;
  tags.title = "月光";
  const TagWriteResult result =
      WriteSongTags(dir.Path("page.mp3"), ".mp3", tags, Id3Version::kV24, 4096);
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.headRoomLeft, 4096);
  EXPECT_TRUE(dir.Read("page.mp3") == std::string(4096, '\0') + page);
  EXPECT_TRUE(Id3HeadRoom(tags, Id3Version::kV24) % 4096 == 0);
  tags.lyrics = std::string(20000, 'a');
  EXPECT_GE(Id3HeadRoom(tags, Id3Version::kV23), 40000);  // UTF-16
}

// Other kinds get their own tags: a FLAC file (a STREAMINFO block, no audio) gets Vorbis
// comments with the same facts.
TEST(SongTagsTest, AFlacFileGetsVorbisComments) {
  ScratchDirectory dir;
  const std::string make =
      "import sys; info = (4096).to_bytes(2, 'big') * 2 + bytes(6) + "
      "((44100 << 44) | (15 << 36)).to_bytes(8, 'big') + bytes(16); "
      "open(sys.argv[1], 'wb').write(b'fLaC' + bytes([0x80]) + (34).to_bytes(3, 'big') + info)";
  int status = -1;
  std::string out = test_servers::RunProgram(
      LUMIVO_SYSTEM_PYTHON, "-c " + Quoted(make) + " " + Quoted(dir.Path("歌.flac")), &status);
  ASSERT_EQ(status, 0) << out;
  SongTags tags;
  tags.title = "月光";
  tags.originalArtist = "老周";
  tags.category = "翻唱";
  tags.lyrics = "一\n二";
  const TagWriteResult result = WriteSongTags(dir.Path("歌.flac"), ".flac", tags, Id3Version::kV24);
  ASSERT_TRUE(result.written) << result.message;
  const std::string read =
      "import json, sys, mutagen.flac; "
      "print(json.dumps(dict(mutagen.flac.FLAC(sys.argv[1]).tags), ensure_ascii=False))";
  out = test_servers::RunProgram(LUMIVO_SYSTEM_PYTHON,
                                 "-c " + Quoted(read) + " " + Quoted(dir.Path("歌.flac")), &status);
  ASSERT_EQ(status, 0) << out;
  // mutagen's dictionary of the comments has the names in lower case.
  EXPECT_EQ(nlohmann::json::parse(out), nlohmann::json::parse(R"({"title": ["月光"],
      "originalartist": ["老周"], "category": ["翻唱"], "lyrics": ["一\n二"]})"));
}

}  // namespace
}  // namespace lumivo

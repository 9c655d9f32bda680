// What a folder holds after a song is saved into it, for each thing that may stand at
// the song's name before: the song itself, another song of the same name, the user's own
// file, a folder, records of earlier versions. Songs come from a loopback server, so the
// Windows build runs the same table under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "download/song_download.h"
#include "download/song_tags.h"
#include "download_facts.h"
#include "download_scratch.h"
#include "file_answer.h"
#include "servers/http_server.h"

namespace lumivo {
namespace {

namespace servers = lumivo::test_servers;
using servers::HttpServer;
using Request = httplib::Request;
using Response = httplib::Response;

std::string ReadHostFile(const char* path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The demo chime, a real MP3 without a tag of its own; song 8 is another encoding of it.
const std::string& Mp3(int number) {
  static const std::string seven = ReadHostFile(LUMIVO_DEMO_SONG_FILE);
  static const std::string eight = seven + std::string(417, '\0');
  return number == 7 ? seven : eight;
}

// A WAV file whose samples happen to hold MPEG sync bytes.
std::string Wav() {
  static constexpr char kHeader[] =
      "RIFF\x24\x10\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
      "\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00data\x00\x10\x00\x00";
  std::string wav(kHeader, sizeof kHeader - 1);
  for (int i = 0; i < 4096; ++i) wav += i % 4 == 0 ? '\xFF' : i % 4 == 1 ? '\xFB' : '\x90';
  return wav;
}

std::string PageOf(int number) { return "http://yc.lumivo.example/" + std::to_string(number) + ".html"; }

// Songs 7 and 8, both "song" by "singer", served with `contentType` (their 格式 says MP3).
struct Site {
  std::string contentType = "audio/mpeg";
  std::map<std::string, std::string> files;  // target -> bytes
  int songRequests = 0;
  HttpServer server{[this](const Request& r, Response& response) {
    ++songRequests;
    const auto found = files.find(r.path);
    if (found == files.end()) return servers::Respond(404, "none", "text/plain", &response);
    file_answer::AnswerFile(
        r,
        file_answer::FileOf(std::make_shared<const std::string>(found->second), contentType,
                            "\"" + std::to_string(found->second.size()) + "\""),
        {}, &response);
  }};

  Site() {
    files["/7.mp3"] = Mp3(7);
    files["/8.mp3"] = Mp3(8);
  }

  SongFacts Facts(int number) {
    SongFacts facts = test_files::SongFactsAt(server.Url("/" + std::to_string(number) + ".mp3"),
                                              "", std::to_string(number));
    facts.format = test_files::PlainFact("MP3");
    return facts;
  }
};

struct Folder {
  test_files::ScratchDirectory dir;
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir.Path()))) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

SongDownloadResult Save(Site& site, const Folder& folder, int number,
                        const std::function<void(SongDownloadOptions&)>& tweak = nullptr) {
  SongDownloadOptions options;
  options.directory = folder.dir.Path();
  options.pageAddress = PageOf(number);
  options.transfer.retries = 0;
  if (tweak) tweak(options);
  return SaveSong(site.Facts(number), options);
}

using Status = SongDownloadResult::Status;
const auto kNoTags = [](SongDownloadOptions& o) { o.tags = false; };
const auto kForce = [](SongDownloadOptions& o) { o.force = true; };

// The page a saved file's tag names: "" when untagged.
std::string TaggedPage(const Folder& folder, const std::string& name) {
  return TaggedPageAddress(folder.dir.Path(name), ".mp3");
}

TEST(SongFolderTest, WhatStandsAtTheNameDecidesWhereTheSongGoes) {
  struct Case {
    const char* name;
    std::function<void(Site&, Folder&)> before;  // what the folder holds before the run
    std::function<void(SongDownloadOptions&)> options;
    Status status;
    std::vector<std::string> after;  // every name in the folder afterwards
    std::string songAt;              // where song 7 is now
    bool fetched = true;             // song 7's file was asked for
  };
  static const std::string plain = "song - singer.mp3";
  static const std::string second = "song - singer (2).mp3";
  const Case cases[] = {
      {"nothing", nullptr, nullptr, Status::kDownloaded, {plain}, plain},
      {"this song, tagged: kept without a request",
       [](Site& site, Folder& f) { Save(site, f, 7); }, nullptr,
       Status::kAlreadyThere, {plain}, plain, false},
      {"this song untagged, the same bytes: kept",
       [](Site& site, Folder& f) { Save(site, f, 7, kNoTags); }, kNoTags,
       Status::kAlreadyThere, {plain}, plain},
      {"this song's earlier file, forced: replaced",
       [](Site& site, Folder& f) { Save(site, f, 7, kNoTags); }, kForce,
       Status::kDownloaded, {plain}, plain},
      {"another song of the name: numbered",
       [](Site& site, Folder& f) { Save(site, f, 8); }, nullptr,
       Status::kDownloaded, {second, plain}, second},
      {"another song of the name, forced: still numbered",
       [](Site& site, Folder& f) { Save(site, f, 8); }, kForce,
       Status::kDownloaded, {second, plain}, second},
      {"another song, served as audio/mp4: told apart by its tag",
       [](Site& site, Folder& f) {
         site.contentType = "audio/mp4";
         Save(site, f, 8);
       },
       kForce, Status::kDownloaded, {"song - singer (2).m4a", "song - singer.m4a"},
       "song - singer (2).m4a"},
      {"the user's own file", [](Site&, Folder& f) { f.dir.Write(plain, "my recording"); },
       nullptr, Status::kDownloaded, {second, plain}, second},
      {"this song numbered, the name before it gone: kept where it is",
       [](Site& site, Folder& f) {
         Save(site, f, 8);
         Save(site, f, 7, kNoTags);
         std::filesystem::remove(std::filesystem::u8path(f.dir.Path(plain)));
       },
       nullptr, Status::kAlreadyThere, {second}, second},
      {"the user's own file, the song beside it: kept without a request",
       [](Site& site, Folder& f) {
         f.dir.Write(plain, "my recording");
         Save(site, f, 7);
       },
       nullptr, Status::kAlreadyThere, {second, plain}, second, false},
      {"a folder", [](Site&, Folder& f) {
         std::filesystem::create_directory(std::filesystem::u8path(f.dir.Path(plain)));
       },
       nullptr, Status::kDownloaded, {second, plain}, second},
      {"an earlier version's record naming this song",
       [](Site& site, Folder& f) {
         Save(site, f, 7, kNoTags);
         f.dir.Write(plain + ".song", "yc 7\n");
       },
       nullptr, Status::kAlreadyThere, {plain}, plain, false},
      {"an earlier version's record naming another song",
       [](Site&, Folder& f) {
         f.dir.Write(plain, Mp3(8));
         f.dir.Write(plain + ".song", "yc 8\n");
       },
       nullptr, Status::kDownloaded, {second, plain}, second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site site;
    Folder folder;
    if (c.before) c.before(site, folder);
    const std::string untouched =
        folder.dir.Exists(plain) && c.songAt != plain ? folder.dir.Read(plain) : std::string();
    site.songRequests = 0;
    const SongDownloadResult result = Save(site, folder, 7, c.options);
    EXPECT_EQ(result.status, c.status) << result.message;
    EXPECT_EQ(folder.Names(), c.after);
    EXPECT_EQ(result.file, folder.dir.Path(c.songAt));
    EXPECT_EQ(site.songRequests > 0, c.fetched);
    if (!untouched.empty()) {
      EXPECT_TRUE(folder.dir.Read(plain) == untouched);
    }
  }
}

// Two songs of one name: each keeps its own name through reruns, also when the user
// deleted one of them in between.
TEST(SongFolderTest, EachSongOfOneNameIsFoundUnderItsOwnNameByEveryRerun) {
  for (const bool tags : {true, false}) {
    SCOPED_TRACE(tags ? "tagged" : "untagged");
    const auto options = [tags](SongDownloadOptions& o) { o.tags = tags; };
    Site site;
    Folder folder;
    ASSERT_EQ(Save(site, folder, 7, options).status, Status::kDownloaded);
    ASSERT_EQ(Save(site, folder, 8, options).status, Status::kDownloaded);
    std::filesystem::remove(std::filesystem::u8path(folder.dir.Path("song - singer (2).mp3")));
    EXPECT_EQ(Save(site, folder, 7, options).status, Status::kAlreadyThere);
    const SongDownloadResult eight = Save(site, folder, 8, options);
    EXPECT_EQ(eight.status, Status::kDownloaded) << eight.message;
    EXPECT_EQ(Save(site, folder, 8, options).status, Status::kAlreadyThere);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"song - singer (2).mp3", "song - singer.mp3"}));
    if (tags) {
      EXPECT_EQ(TaggedPage(folder, "song - singer.mp3"), PageOf(7));
      EXPECT_EQ(TaggedPage(folder, "song - singer (2).mp3"), PageOf(8));
    } else {
      EXPECT_TRUE(folder.dir.Read("song - singer (2).mp3") == Mp3(8));
    }
  }
}

// Only MPEG audio gets an ID3 tag, whatever the answer calls it; a song that cannot be
// tagged is saved untagged with a note.
TEST(SongFolderTest, TagsGoOnlyOntoMpegAudioAndNeverCostASong) {
  Site site;
  site.files["/7.mp3"] = Wav();
  Folder folder;
  const SongDownloadResult result = Save(site, folder, 7);
  ASSERT_EQ(result.status, Status::kDownloaded) << result.message;
  EXPECT_FALSE(result.tagged);
  EXPECT_NE(result.message.find("not tagged"), std::string::npos) << result.message;
  EXPECT_TRUE(folder.dir.Read("song - singer.mp3") == Wav());

  Site mp3Site;
  Folder other;
  const SongDownloadResult mp3 = Save(mp3Site, other, 7);
  ASSERT_EQ(mp3.status, Status::kDownloaded) << mp3.message;
  EXPECT_TRUE(mp3.tagged) << mp3.message;
  const std::string saved = other.dir.Read("song - singer.mp3");
  EXPECT_EQ(saved.substr(0, 3), "ID3");
  EXPECT_TRUE(saved.substr(saved.size() - Mp3(7).size()) == Mp3(7));
}

// A name template never makes a hidden file, and lyrics go beside their song.
TEST(SongFolderTest, NamesStayVisibleAndLyricsLieBesideTheirSong) {
  Site site;
  Folder folder;
  SongFacts facts = site.Facts(7);
  facts.lyricsMarkup = Fact{Text("la la"), "la la"};
  SongDownloadOptions options;
  options.directory = folder.dir.Path();
  options.lyrics = true;
  options.nameTemplate = ".{ext}";
  SongDownloadResult result = SaveSong(facts, options);
  ASSERT_EQ(result.status, Status::kDownloaded) << result.message;
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"7.mp3", "7.txt"}));

  Folder sorted;
  options.directory = sorted.dir.Path();
  options.nameTemplate = "{ext}/{singer} - {name}";
  result = SaveSong(facts, options);
  ASSERT_EQ(result.status, Status::kDownloaded) << result.message;
  EXPECT_TRUE(sorted.dir.Exists("mp3/singer - song.mp3"));
  EXPECT_TRUE(sorted.dir.Exists("mp3/singer - song.txt"));
  EXPECT_EQ(sorted.Names(), std::vector<std::string>{"mp3"});
}

// MPEG audio is told by its bytes: an ID3v2 tag, or a chain of frame headers from the
// first byte on.
TEST(MpegAudioTest, OnlyATagOrAChainOfFramesFromTheStartIsMpegAudio) {
  const std::string frame = std::string("\xFF\xFB\x90\x64", 4) + std::string(413, 'a');
  const struct {
    const char* name;
    std::string head;
    bool mpeg;
  } cases[] = {
      {"three frames", frame + frame + frame + "tail", true},
      {"a whole stream of two frames", frame + frame, true},
      {"an ID3 tag", "ID3\x04", true},
      {"the demo song", Mp3(7).substr(0, kMpegSniffBytes), true},
      {"one frame and junk", frame + std::string(900, 'j'), false},
      {"junk before the frames", "x" + frame + frame + frame, false},
      {"a WAV file", Wav(), false},
      {"a page of text", "<html>quota</html>", false},
      {"nothing", "", false},
      {"a cut header", "\xFF\xFB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsMpegAudio(c.head), c.mpeg);
  }
}

}  // namespace
}  // namespace lumivo

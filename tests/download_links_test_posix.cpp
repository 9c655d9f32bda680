// What only POSIX systems let any user plant in a folder: symbolic links where the
// download will write, and a "\" that is part of a folder's name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "download/file_name.h"
#include "download/song_download.h"
#include "download_facts.h"
#include "download_scratch.h"
#include "servers/http_server.h"

namespace lumivo {
namespace {

namespace servers = lumivo::test_servers;

SongFacts SongAt(const std::string& address) {
  SongFacts facts = test_files::SongFactsAt(address);
  facts.lyricsMarkup = test_files::PlainFact("la");
  return facts;
}

// Links planted at the song's name, its lyrics' name, its .part or a folder of its name
// template: nothing is written through any of them, and what they point to stays.
TEST(DownloadLinksTest, NothingIsWrittenThroughALinkPlantedWhereASongGoes) {
  const std::string file(40000, 's');
  bool halfWay = false;
  servers::HttpServer server([&](const httplib::Request&, httplib::Response& response) {
    response.set_header("ETag", "\"v1\"");
    if (!halfWay) return servers::Respond(200, file, "audio/mpeg", &response);
    const auto half = std::make_shared<const std::string>(file.substr(0, 1000));
    response.set_content_provider(file.size(), "audio/mpeg",
                                  [half](size_t offset, size_t, httplib::DataSink& sink) {
                                    return offset == 0 && sink.write(half->data(), half->size());
                                  });
  });
  SongDownloadOptions options;
  options.transfer.retries = 0;
  options.lyrics = true;
  options.tags = false;
  for (const char* planted : {"song - singer.mp3", "song - singer.txt", "singer", "part"}) {
    SCOPED_TRACE(planted);
    test_files::ScratchDirectory dir;
    dir.Write("outside", "precious");
    std::filesystem::create_directory(dir.Path("elsewhere"));
    options.directory = dir.Path("songs");
    std::filesystem::create_directory(options.directory);
    std::string at = dir.Path("songs/") + planted;
    const bool folder = std::string(planted) == "singer";
    options.nameTemplate = folder ? "{singer}/{name}" : "";
    if (std::string(planted) == "part") {
      halfWay = true;
      EXPECT_EQ(SaveSong(SongAt(server.Url("/a.mp3")), options).status,
                SongDownloadResult::Status::kFailed);
      halfWay = false;
      for (const auto& entry : std::filesystem::directory_iterator(options.directory)) {
        at = entry.path().string();
      }
      ASSERT_EQ(at.substr(at.size() - 5), ".part");
      std::filesystem::remove(at);
    }
    ASSERT_EQ(symlink(dir.Path(folder ? "elsewhere" : "outside").c_str(), at.c_str()), 0);
    const SongDownloadResult result = SaveSong(SongAt(server.Url("/a.mp3")), options);
    EXPECT_EQ(dir.Read("outside"), "precious");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("elsewhere")));
    if (folder || std::string(planted) == "part") {
      EXPECT_EQ(result.status, SongDownloadResult::Status::kFailed);
      EXPECT_NE(result.message.find("is a link"), std::string::npos) << result.message;
    } else {
      EXPECT_EQ(result.status, SongDownloadResult::Status::kDownloaded) << result.message;
    }
  }
}

TEST(DownloadLinksTest, ABackslashIsPartOfAFolderName) {
  EXPECT_EQ(JoinPath("songs\\", "a.mp3"), "songs\\/a.mp3");
  EXPECT_EQ(JoinPath("songs/", "a.mp3"), "songs/a.mp3");
}

}  // namespace
}  // namespace lumivo

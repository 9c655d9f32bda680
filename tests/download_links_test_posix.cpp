// What only POSIX systems let any user plant in a folder: symbolic links where the
// download will write, and a "\" that is part of a folder's name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "download/file_name.h"
#include "download/song_download.h"
#include "download_scratch.h"
#include "servers/http_server.h"

namespace lumivo {
namespace {

namespace servers = lumivo::test_servers;

// The file at `path`, through `path`.part, whatever the answer says.
DownloadTarget At(const std::string& path) {
  DownloadTarget target;
  target.partPath = path + ".part";
  target.finalPath = [path](const std::string&, const std::string&) { return path; };
  return target;
}

TEST(DownloadLinksTest, ALinkAtANameWeWriteIsAFailureAndItsTargetStaysAsItWas) {
  const std::string file(40000, 's');
  servers::HttpServer server([&](const httplib::Request&, httplib::Response& response) {
    response.set_header("ETag", "\"v1\"");
    servers::Respond(200, file, "audio/mpeg", &response);
  });
  for (const char* planted : {"song.mp3.part", "song.mp3.part.meta", "song.mp3",
                              "song.mp3.part.lock"}) {
    SCOPED_TRACE(planted);
    test_files::ScratchDirectory dir;
    dir.Write("outside", "precious");
    ASSERT_EQ(symlink(dir.Path("outside").c_str(), dir.Path(planted).c_str()), 0);
    FileDownloadOptions options;
    options.retries = 0;
    const std::string path = dir.Path("song.mp3");
    const FileDownloadResult result =
        DownloadFile(server.Url("/a.mp3"), At(path), options);
    EXPECT_EQ(result.status, FileDownloadResult::Status::kFailed);
    EXPECT_NE(result.message.find("is a link"), std::string::npos) << result.message;
    EXPECT_EQ(dir.Read("outside"), "precious");
  }
  // A link that points nowhere is as much in the way.
  test_files::ScratchDirectory dir;
  ASSERT_EQ(symlink(dir.Path("missing").c_str(), dir.Path("song.mp3.part").c_str()), 0);
  const std::string path = dir.Path("song.mp3");
  const FileDownloadResult dangling =
      DownloadFile(server.Url("/a.mp3"), At(path), {});
  EXPECT_EQ(dangling.status, FileDownloadResult::Status::kFailed);
  EXPECT_FALSE(dir.Exists("missing"));
}

TEST(DownloadLinksTest, ABackslashIsPartOfAFolderName) {
  EXPECT_EQ(JoinPath("songs\\", "a.mp3"), "songs\\/a.mp3");
  EXPECT_EQ(JoinPath("songs/", "a.mp3"), "songs/a.mp3");
}

}  // namespace
}  // namespace lumivo

// Links planted in the download folder, against lumivo-cli download itself: the lyrics
// are written through a .part as the song is, and neither goes through a link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "analysis_process.h"
#include "download_scratch.h"
#include "download_site.h"

namespace lumivo {
namespace {

using test_files::ScratchDirectory;
using test_servers::DownloadSite;
using test_servers::SiteSong;

TEST(CliLinksTest, ALinkAtTheLyricsPartIsAFailureAndItsTargetStaysAsItWas) {
  const SiteSong song{"40000021", "链", "接", "一<br/>二"};
  DownloadSite site({song});
  ScratchDirectory dir;
  dir.Write("outside.txt", "precious");
  for (const char* planted : {"链 - 接.txt.part", "链 - 接.txt"}) {
    SCOPED_TRACE(planted);
    ASSERT_EQ(symlink(dir.Path("outside.txt").c_str(), dir.Path(planted).c_str()), 0);
    const auto result = test_servers::RunProcess(
        LUMIVO_CLI, {"download", "--mode", "original", "--lyrics", "--force", "-o", dir.Path(),
                     "--connect-to", site.Route(), DownloadSite::SongAddress(song.number)});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("is a link"), std::string::npos) << result.err;
    EXPECT_EQ(dir.Read("outside.txt"), "precious");
    unlink(dir.Path(planted).c_str());
  }
}

}  // namespace
}  // namespace lumivo

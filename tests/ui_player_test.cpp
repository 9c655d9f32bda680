// The preview window's player strip under Wine, against the demo site: loading into a
// temporary file, real playback through MCI on a null sound device, pause, seek, loop,
// saving, and the one-line failures. Each test drives the strip through its messages.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "analysis/analyze.h"
#include "download/lyrics.h"
#include "http/request.h"
#include "http/stream_request.h"
#include "lumivo_config.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"
#include "ui/actions.h"
#include "ui/win32/player_strip.h"
#include "ui/win32/program_windows.h"
#include "ui/win32/wide_text.h"
#include "ui_gui_support.h"

namespace lumivo {
namespace {

using namespace literals;

// Started by the first test that needs it, shared by the rest.
gui_test::DemoSite& Site() { return gui_test::SharedDemoSite(LUMIVO_DEMO_SITE_EXE); }

std::string SongAddress(const std::string& category, const std::string& number) {
  return "http://" + category + "." + config::kSiteDomain + "/" + number + ".html";
}

std::string ReadFileBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring TemporaryDirectory() {
  wchar_t directory[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, directory);
  return directory;
}

bool FileExistsW(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A record analysed through the demo site, as the main window leaves it.
class Recorder final : public AnalysisWindow {
 public:
  explicit Recorder(std::string address) : address_(std::move(address)) {}
  Text ReadAddress() override { return Text(address_); }
  bool IsChecked(ModeBox box) override { return box == ModeBox::kAuto; }
  void SetInfoText(const Text&) override {}
  void AppendInfoText(const Text&) override {}

 private:
  std::string address_;
};

AnalysisSession AnalysedSong(const std::string& address, int port) {
  AnalysisSession session;
  Recorder recorder(address);
  AnalyzeSong(&session, recorder, [port](const Text& page) {
    ConnectTo to{"127.0.0.1", port};
    return FetchPageText(page, &to);
  });
  return session;
}

class PlayerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(Site().Port(), 0) << "the demo site did not start"; }

  void TearDown() override {
    preview_.reset();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // Opens the preview of `session` (not modal: the test pumps its messages).
  void Open(AnalysisSession session, int port) {
    session_ = std::move(session);
    options_.route = ConnectTo{"127.0.0.1", port};
    options_.chooseSaveFile = [this](const std::wstring& suggested, bool lyrics) {
      suggested_ = suggested;
      return lyrics ? lyricsPath_ : songPath_;
    };
    preview_ = std::make_unique<PreviewWindow>(&session_, &options_);
    ASSERT_TRUE(LoadWindow(preview_.get(), false));
    strip_ = preview_->Control(control_names::kBrowser);
    ASSERT_NE(strip_, nullptr);
  }

  PlayerStripStatus Status() const { return PlayerStripStatusOf(strip_); }
  bool WaitFor(PlayerState state, int seconds = 60) {
    return gui_test::PumpMessagesUntil([&] { return Status().state == state; }, seconds);
  }
  void Pump(int millis) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(millis);
    gui_test::PumpMessagesUntil([end] { return GetTickCount64() >= end; }, 60);
  }
  void Key(WPARAM key) { SendMessageW(strip_, WM_KEYDOWN, key, 0); }
  void ClickAt(int x) { SendMessageW(strip_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 13)); }
  COLORREF PixelAt(int x, int y) {
    RedrawWindow(strip_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(strip_);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(strip_, dc);
    return color;
  }

  AnalysisSession session_;
  MainWindowOptions options_;
  std::unique_ptr<PreviewWindow> preview_;
  HWND strip_ = nullptr;
  std::wstring suggested_;
  std::wstring songPath_ = TemporaryDirectory() + L"lumivo-saved-song.mp3";
  std::wstring lyricsPath_ = TemporaryDirectory() + L"lumivo-saved-lyrics.txt";
};

COLORREF ParameterColorRef(const char* name) {
  const unsigned rgb = PlayerParameterColor(Text(name), 0x1000000);
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

TEST_F(PlayerTest, PlaysPausesSeeksAndLoopsTheSong) {
  Open(AnalysedSong(SongAddress("yc", "10010001"), Site().Port()), Site().Port());
  ASSERT_FALSE(session_.ExternalLink.View().empty());
  RECT rect;
  GetWindowRect(strip_, &rect);
  MapWindowPoints(nullptr, preview_->Handle(), reinterpret_cast<POINT*>(&rect), 2);
  const RECT want = {2, 1, 2 + 360, 1 + 27};
  EXPECT_TRUE(EqualRect(&rect, &want));
  EXPECT_NE(GetWindowLongW(strip_, GWL_STYLE) & WS_TABSTOP, 0);

  // autostart: it plays as soon as the whole file is there.
  ASSERT_TRUE(WaitFor(PlayerState::kPlaying)) << ToWide(Status().message).c_str();
  PlayerStripStatus status = Status();
  EXPECT_GT(status.arrivedBytes, 0);
  EXPECT_EQ(status.arrivedBytes, status.totalBytes);
  // The demo chime lasts 3 s.
  EXPECT_GT(status.lengthMillis, 2500);
  EXPECT_LT(status.lengthMillis, 3500);
  EXPECT_TRUE(FileExistsW(status.temporaryFile));

  // The colours of the old player's parameters: background, buttons, border, and the
  // track fully arrived.
  EXPECT_EQ(PixelAt(0, 0), ParameterColorRef("border"));
  EXPECT_EQ(PixelAt(3, 3), ParameterColorRef("leftbg"));
  EXPECT_EQ(PixelAt(356, 3), ParameterColorRef("rightbg"));
  EXPECT_EQ(PixelAt(30, 3), ParameterColorRef("bg"));

  ASSERT_TRUE(gui_test::PumpMessagesUntil([&] { return Status().positionMillis > 300; }, 10));
  Key(VK_SPACE);
  EXPECT_EQ(Status().state, PlayerState::kPaused);
  const int pausedAt = Status().positionMillis;
  Pump(600);
  EXPECT_EQ(Status().positionMillis, pausedAt);
  EXPECT_EQ(Status().state, PlayerState::kPaused);

  // A click on the track's middle while paused moves there; playing goes on from there.
  const int trackLeft = 27 + 8;
  const int trackRight = 360 - 27 - 84 - 4;
  ClickAt((trackLeft + trackRight) / 2);
  const int target = Status().lengthMillis / 2;
  EXPECT_NEAR(Status().positionMillis, target, 100);
  Key(VK_SPACE);
  EXPECT_EQ(Status().state, PlayerState::kPlaying);
  Pump(400);
  EXPECT_GE(Status().positionMillis, target - 100);
  // Left seeks back 5 s (to the start of this short song).
  Key(VK_LEFT);
  EXPECT_LT(Status().positionMillis, target);

  // loop=yes: after the end it starts again.
  const int plays = Status().playsStarted;
  ASSERT_TRUE(gui_test::PumpMessagesUntil([&] { return Status().playsStarted > plays; }, 20));
  EXPECT_EQ(Status().state, PlayerState::kPlaying);
}

// Under Wine the device used to stay at the end once the song had looped twice, and every
// later play, from wherever, jumped there: seeking, pausing and playing again must go on
// from where the user asked, loop after loop.
TEST_F(PlayerTest, PlaysFromWhereAskedAfterSeveralLoops) {
  Open(AnalysedSong(SongAddress("yc", "10010001"), Site().Port()), Site().Port());
  ASSERT_TRUE(WaitFor(PlayerState::kPlaying)) << ToWide(Status().message).c_str();
  const int length = Status().lengthMillis;
  const int trackLeft = 27 + 8;
  const int trackRight = 360 - 27 - 84 - 4;
  // Where the strip says the song is once it has gone past `from`; 0 if it does not.
  auto positionPast = [&](int from) {
    if (!gui_test::PumpMessagesUntil([&] { return Status().positionMillis > from; }, 5)) return 0;
    return Status().positionMillis;
  };
  auto waitForNextLoop = [&] {
    const int plays = Status().playsStarted;
    return gui_test::PumpMessagesUntil([&] { return Status().playsStarted > plays; }, 20) &&
           gui_test::PumpMessagesUntil([&] { return Status().positionMillis > 300; }, 10);
  };
  for (int loop = 0; loop < 3; ++loop) ASSERT_TRUE(waitForNextLoop()) << "loop " << loop;

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // A click a third along while playing plays on from there.
    ClickAt(trackLeft + (trackRight - trackLeft) / 3);
    const int target = length / 3;
    ASSERT_EQ(Status().state, PlayerState::kPlaying);
    const int played = positionPast(target);
    EXPECT_GT(played, target);
    EXPECT_LT(played, length - 500) << "jumped to the end";

    // Paused and played again, it goes on from where it was paused.
    Key(VK_SPACE);
    ASSERT_EQ(Status().state, PlayerState::kPaused);
    const int pausedAt = Status().positionMillis;
    Key(VK_SPACE);
    ASSERT_EQ(Status().state, PlayerState::kPlaying);
    const int resumed = positionPast(pausedAt);
    EXPECT_GT(resumed, pausedAt);
    EXPECT_LT(resumed, length - 500) << "jumped to the end";

    // Paused, moved to the start and played, it starts there.
    Key(VK_SPACE);
    ClickAt(trackLeft);
    Key(VK_SPACE);
    const int fromStart = positionPast(0);
    EXPECT_GT(fromStart, 0);
    EXPECT_LT(fromStart, length / 2) << "jumped to the end";

    // And it still reaches the end and starts again.
    ASSERT_TRUE(waitForNextLoop());
  }
}

TEST_F(PlayerTest, SavesTheSongAndItsLyricsUnderSafeNames) {
  AnalysisSession session = AnalysedSong(SongAddress("yc", "10010001"), Site().Port());
  PreparePreview(&session);
  ASSERT_FALSE(session.facts.lyricsMarkup.utf8.empty());
  session.facts.name = {Text("a/b:c?"), "a/b:c?"};  // the singer stays the page's
  DeleteFileW(songPath_.c_str());
  DeleteFileW(lyricsPath_.c_str());
  Open(session, Site().Port());
  ASSERT_TRUE(WaitFor(PlayerState::kPlaying)) << ToWide(Status().message).c_str();

  PlayerStripSaveSong(strip_);
  EXPECT_EQ(suggested_, L"a_b_c_ - 林小雨.mp3");
  // The copy runs beside the window, which says so meanwhile.
  EXPECT_EQ(ToWide(Status().message), L"正在保存…");
  ASSERT_TRUE(gui_test::PumpMessagesUntil([&] { return ToWide(Status().message) != L"正在保存…"; }, 20));
  // The saved song is what the site serves.
  std::string served;
  StreamEvents events;
  events.onBody = [&served](std::string_view piece) {
    served.append(piece);
    return true;
  };
  ConnectTo to{"127.0.0.1", Site().Port()};
  ASSERT_TRUE(HttpStreamGet(Text(session_.facts.externalLink.utf8), Text(), &to, events).complete());
  EXPECT_FALSE(served.empty());
  // It is what the site serves after one ID3v2 tag with the song's facts, as
  // lumivo-cli writes them (read back by mutagen in cli_tags_test on Linux).
  const std::string saved = ReadFileBytes(songPath_);
  ASSERT_GT(saved.size(), served.size());
  EXPECT_EQ(saved.substr(0, 3), "ID3");
  EXPECT_TRUE(saved.substr(saved.size() - served.size()) == served);
  const std::string tag = saved.substr(0, saved.size() - served.size());
  EXPECT_NE(tag.find("a/b:c?"), std::string::npos);  // the title, as the facts have it
  EXPECT_NE(tag.find("林小雨"), std::string::npos);
  EXPECT_EQ(ToWide(Status().message), L"歌曲已保存");

  PlayerStripSaveLyrics(strip_);
  EXPECT_EQ(suggested_, L"a_b_c_ - 林小雨.txt");
  const std::string lyrics = ReadFileBytes(lyricsPath_);
  EXPECT_EQ(lyrics.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(lyrics.find("\r\n"), std::string::npos);
  EXPECT_EQ(lyrics, LyricsFileBytes(LyricsPlainText(session_.facts.lyricsMarkup.utf8), true, "\r\n"));
  DeleteFileW(songPath_.c_str());
  DeleteFileW(lyricsPath_.c_str());
}

// No dialog box of this process, whatever the failure.
BOOL CALLBACK FindVisibleDialog(HWND hwnd, LPARAM found) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770") *reinterpret_cast<bool*>(found) = true;
  return TRUE;
}

bool AnyDialogOpen() {
  bool found = false;
  EnumThreadWindows(GetCurrentThreadId(), FindVisibleDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

// A save that waits for a transfer that then fails must not wait for ever: the strip
// says the song did not arrive and the play button fetches it again, keeping the save.
// The outcome of a save is shown even while the song plays, then the time comes back.
TEST_F(PlayerTest, SaveAfterAFailedTransferOffersToTryAgain) {
  gui_test::DemoSite flaky(LUMIVO_DEMO_SITE_EXE, L" --delay-ms 1000 --fail-song yc/10010001=404x1");
  ASSERT_GT(flaky.Port(), 0);
  AnalysisSession session;
  const std::string link = "http://data.lumivo-cdn.example/yc/10010001.mp3";
  session.facts.name = {Text("x"), "x"};
  session.facts.externalLink = {Text(link), link};
  DeleteFileW(songPath_.c_str());
  Open(session, flaky.Port());
  const std::wstring offer = L"保存失败：歌曲未能下载，点播放键重试（服务器返回 404）";

  ASSERT_EQ(Status().state, PlayerState::kLoading);
  PlayerStripSaveSong(strip_);
  EXPECT_EQ(Status().lineText, L"歌曲下载完成后保存");
  ASSERT_TRUE(WaitFor(PlayerState::kFailed));
  EXPECT_EQ(Status().lineText, offer);
  // Saving again asks for no file: nothing can be saved until the song arrives.
  suggested_.clear();
  PlayerStripSaveSong(strip_);
  EXPECT_TRUE(suggested_.empty());
  EXPECT_EQ(Status().lineText, offer);
  EXPECT_FALSE(FileExistsW(songPath_));

  // The second request is served: the waiting save completes and the song plays.
  Key(VK_SPACE);
  EXPECT_EQ(Status().state, PlayerState::kLoading);
  EXPECT_EQ(Status().lineText, L"歌曲下载完成后保存");
  ASSERT_TRUE(WaitFor(PlayerState::kPlaying)) << ToWide(Status().message).c_str();
  EXPECT_TRUE(gui_test::PumpMessagesUntil([&] { return Status().lineText == L"歌曲已保存"; }, 20))
      << ToWide(Status().message).c_str();
  EXPECT_TRUE(FileExistsW(songPath_));
  EXPECT_TRUE(gui_test::PumpMessagesUntil(
      [&] { return Status().lineText.find(L" / ") != std::wstring::npos; }, 20));
  EXPECT_FALSE(AnyDialogOpen());
  DeleteFileW(songPath_.c_str());
}

TEST_F(PlayerTest, FailuresAreOneLineInTheStrip) {
  // A port where nothing listens: a site that was stopped.
  int closedPort = 0;
  {
    gui_test::DemoSite stopped(LUMIVO_DEMO_SITE_EXE);
    closedPort = stopped.Port();
  }
  const std::string cdn = std::string("http://data.lumivo-cdn.example/yc/");
  struct Case {
    const char* title;
    std::string link;
    bool stoppedSite;
    const char* message;
  };
  const Case cases[] = {
      {"stopped site", cdn + "10010001.mp3", true, "未能连接服务器"_gbk},
      {"404", cdn + "99999999.mp3", false, "服务器返回 404"_gbk},
      {"a web page as the song", SongAddress("yc", "10010001"), false,
       "服务器返回的是网页，不是歌曲"_gbk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    AnalysisSession session;
    session.facts.name = {Text("x"), "x"};
    session.facts.externalLink = {Text(c.link), c.link};
    Open(session, c.stoppedSite ? closedPort : Site().Port());
    ASSERT_TRUE(WaitFor(PlayerState::kFailed, 60)) << static_cast<int>(Status().state);
    EXPECT_EQ(Status().message.Str(), c.message);
    EXPECT_FALSE(AnyDialogOpen());
    const std::wstring temporary = Status().temporaryFile;
    preview_.reset();
    EXPECT_FALSE(FileExistsW(temporary));
  }
}

TEST_F(PlayerTest, ClosingWhileLoadingStopsTheTransferAndRemovesTheFile) {
  gui_test::DemoSite slow(LUMIVO_DEMO_SITE_EXE, L" --delay-ms 20000");
  ASSERT_GT(slow.Port(), 0);
  AnalysisSession session;
  const std::string link = "http://data.lumivo-cdn.example/yc/10010001.mp3";
  session.facts.name = {Text("x"), "x"};
  session.facts.externalLink = {Text(link), link};
  Open(session, slow.Port());
  Pump(300);
  EXPECT_EQ(Status().state, PlayerState::kLoading);
  const std::wstring temporary = Status().temporaryFile;
  EXPECT_TRUE(FileExistsW(temporary));
  // Closing stops the transfer and removes the file; a transfer that waits on the
  // silent site ends by itself within its limits, and the file goes with it.
  preview_.reset();
  EXPECT_TRUE(gui_test::PumpMessagesUntil([&] { return !FileExistsW(temporary); }, 60));
}

}  // namespace
}  // namespace lumivo

// The main window as a keyboard user meets it, and how a press of 获取 ends: the focus,
// Tab, Enter and Esc going through the program's own key handling; the inputs that wait
// while the analysis runs; and a failed analysis that says why in the caption, over
// the real request (WinInet) to the demo site on loopback.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "http/request.h"
#include "lumivo_config.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"
#include "ui/win32/described_window.h"
#include "ui/win32/program_windows.h"
#include "ui/win32/wide_text.h"
#include "ui_gui_support.h"

namespace lumivo {
namespace {

using namespace literals;

// GBK shown readably when an expectation fails.
std::string Utf8(const std::string& gbk) { return GbkToUtf8(Text(gbk)); }

gui_test::DemoSite& Site() { return gui_test::SharedDemoSite(LUMIVO_DEMO_SITE_EXE); }

std::string SongAddress(const char* category, const char* number) {
  return std::string("http://") + category + "." + config::kSiteDomain + "/" + number + ".html";
}

using gui_test::PumpUntil;

// What Windows does with a key press: it goes to the control with the focus, or to the
// active window when no control has it.
void PressKey(WPARAM key) {
  HWND to = GetFocus() != nullptr ? GetFocus() : GetActiveWindow();
  ASSERT_NE(to, nullptr) << "no window takes keys";
  PostMessageW(to, WM_KEYDOWN, key, 1);
  PostMessageW(to, WM_KEYUP, key, 0xC0000001);
  PumpUntil([] { return true; });
}

void HoldShift(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

// A fetcher that holds every request until Release, so that a test acts while the
// analysis is sure to be running.
class GatedFetcher {
 public:
  GatedFetcher() : gate_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~GatedFetcher() {
    Release();
    // The window's workers may still read the gate; wait for them before it goes.
    PumpUntil([] { return MainWindow::RunningAnalyses() == 0; });
    CloseHandle(gate_);
  }
  PageFetcher Fetcher() const {
    const HANDLE gate = gate_;
    const int port = Site().Port();
    return [gate, port](const Text& address) {
      WaitForSingleObject(gate, 60000);
      ConnectTo to{"127.0.0.1", port};
      return FetchPageText(address, &to);
    };
  }
  void Release() { SetEvent(gate_); }

 private:
  HANDLE gate_;
};

class WindowInputTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(Site().Port(), 0) << "the demo site did not start"; }

  void TearDown() override {
    window_.reset();
    HoldShift(false);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // `fetch` empty: the window's own request, through `route`.
  void Open(PageFetcher fetch, std::optional<ConnectTo> route = {}) {
    MainWindowOptions options;
    options.session = &session_;
    options.fetch = std::move(fetch);
    options.route = std::move(route);
    window_ = std::make_unique<MainWindow>(std::move(options));
    ASSERT_TRUE(LoadWindow(window_.get(), false));
    PumpUntil([] { return true; });
  }
  void OpenOnTheSite() { Open(PageFetcher(), ConnectTo{"127.0.0.1", Site().Port()}); }

  HWND Control(const char* name) const { return window_->Control(name); }
  std::string TextOf(HWND window) const { return ReadWindowText(window).Str(); }
  std::string Info() const { return TextOf(Control(control_names::kInfo)); }
  std::string Caption() const { return TextOf(window_->Handle()); }
  std::string NameOfFocus() const {
    for (int i = 0; i < kMainWindow.controlCount; ++i) {
      if (Control(kMainWindow.controls[i].name) == GetFocus()) return kMainWindow.controls[i].name;
    }
    return GetFocus() == window_->Handle() ? "(the window)" : "(elsewhere)";
  }
  void SetAddress(const std::string& address) {
    WriteWindowText(Control(control_names::kAddress), Text(address));
  }
  void ClickAnalyze() { SendMessageW(Control("按钮1"_gbk), BM_CLICK, 0, 0); }
  ::testing::AssertionResult WaitUntilDone() {
    if (PumpUntil([this] { return !window_->Analyzing(); })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the analysis did not end";
  }

  AnalysisSession session_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowInputTest, StartsWithTheAddressFieldFocusedAndItsTextSelected) {
  OpenOnTheSite();
  HWND address = Control(control_names::kAddress);
  ASSERT_EQ(GetFocus(), address) << Utf8(NameOfFocus());
  DWORD from = 1;
  DWORD to = 0;
  SendMessageW(address, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, static_cast<DWORD>(GetWindowTextLengthW(address)));
  // Typing replaces the sample address.
  PostMessageW(GetFocus(), WM_CHAR, L'h', 1);
  PumpUntil([] { return true; });
  EXPECT_EQ(TextOf(address), "h");
}

TEST_F(WindowInputTest, TabWalksTheControlsAsTheyAreLaidOut) {
  OpenOnTheSite();
  const std::vector<std::string> order = {
      control_names::kAddress, "按钮1"_gbk, control_names::kOriginal,
      control_names::kAccompaniment, control_names::kCover, control_names::kAuto,
      control_names::kInfo, "按钮2"_gbk, "按钮4"_gbk, "按钮3"_gbk, "按钮6"_gbk, "按钮5"_gbk};
  ASSERT_EQ(NameOfFocus(), order[0]);
  for (std::size_t i = 1; i <= order.size(); ++i) {
    PressKey(VK_TAB);
    EXPECT_EQ(Utf8(NameOfFocus()), Utf8(order[i % order.size()])) << "Tab " << i;
  }
  HoldShift(true);
  for (std::size_t i = 1; i <= order.size(); ++i) {
    PressKey(VK_TAB);
    EXPECT_EQ(Utf8(NameOfFocus()), Utf8(order[order.size() - i]))
        << "Shift+Tab " << i;
  }
  HoldShift(false);
  // A text box reached by Tab has its text selected, ready to be typed over.
  PressKey(VK_TAB);
  ASSERT_EQ(NameOfFocus(), std::string("按钮1"_gbk));
  HoldShift(true);
  PressKey(VK_TAB);
  HoldShift(false);
  HWND address = Control(control_names::kAddress);
  ASSERT_EQ(GetFocus(), address);
  SendMessageW(address, EM_SETSEL, 2, 2);
  for (std::size_t i = 0; i < order.size(); ++i) PressKey(VK_TAB);
  DWORD from = 1;
  DWORD to = 0;
  SendMessageW(address, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, static_cast<DWORD>(GetWindowTextLengthW(address)));
}

// Enter in the address field, a click of 获取 and Enter on the focused 获取 all press it,
// and the focus ends where it was.
TEST_F(WindowInputTest, EnterPressesAnalyzeAndTheFocusReturnsAfterwards) {
  OpenOnTheSite();
  struct Case {
    const char* title;
    const char* focused;  // the control the user is in
    std::function<void()> press;
  };
  const Case cases[] = {
      {"Enter in the address field", control_names::kAddress, [] { PressKey(VK_RETURN); }},
      {"click on 获取", "按钮1"_gbk, [this] { ClickAnalyze(); }},
      {"Enter on 获取", "按钮1"_gbk, [] { PressKey(VK_RETURN); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    WriteWindowText(Control(control_names::kInfo), "");
    session_ = AnalysisSession();
    SetAddress(SongAddress("yc", "10010001"));
    SetFocus(Control(c.focused));
    c.press();
    ASSERT_TRUE(WaitUntilDone());
    EXPECT_NE(Info(), "");
    EXPECT_FALSE(session_.facts.externalLink.gbk.Str().empty());
    EXPECT_EQ(Utf8(NameOfFocus()), Utf8(c.focused));
  }
}

TEST_F(WindowInputTest, InputsWaitWhileTheAnalysisRuns) {
  GatedFetcher gated;
  Open(gated.Fetcher());
  const std::string address = SongAddress("fc", "12915587");
  SetAddress(address);
  SetFocus(Control(control_names::kAddress));
  PressKey(VK_RETURN);
  ASSERT_TRUE(window_->Analyzing());
  const char* waiting[] = {control_names::kAddress, "按钮1"_gbk, control_names::kAuto,
                           control_names::kOriginal, control_names::kCover,
                           control_names::kAccompaniment, "按钮2"_gbk, "按钮4"_gbk, "按钮3"_gbk};
  for (const char* name : waiting) {
    EXPECT_FALSE(IsWindowEnabled(Control(name))) << Utf8(name);
  }
  // The publisher's pages answer nothing of the analysis.
  for (const char* name : {"按钮5"_gbk, "按钮6"_gbk}) {
    EXPECT_TRUE(IsWindowEnabled(Control(name))) << Utf8(name);
  }
  // Keys still reach the window.
  EXPECT_EQ(GetFocus(), window_->Handle());
  gated.Release();
  ASSERT_TRUE(WaitUntilDone());
  for (const char* name : waiting) EXPECT_TRUE(IsWindowEnabled(Control(name))) << Utf8(name);
  // The lines stand under the address they belong to.
  EXPECT_EQ(TextOf(Control(control_names::kAddress)), address);
  EXPECT_NE(Info(), "");
  EXPECT_EQ(GetFocus(), Control(control_names::kAddress));
}

TEST_F(WindowInputTest, EscCancelsARunningAnalysisAndItsResultNeverArrives) {
  GatedFetcher gated;
  Open(gated.Fetcher());
  WriteWindowText(Control(control_names::kInfo), "earlier lines");
  SetAddress(SongAddress("yc", "10010001"));
  SetFocus(Control(control_names::kAddress));
  PressKey(VK_RETURN);
  ASSERT_TRUE(window_->Analyzing());
  PressKey(VK_ESCAPE);
  EXPECT_FALSE(window_->Analyzing());
  EXPECT_TRUE(IsWindowEnabled(Control(control_names::kAddress)));
  EXPECT_TRUE(IsWindowEnabled(Control("按钮1"_gbk)));
  EXPECT_EQ(GetFocus(), Control(control_names::kAddress));
  EXPECT_EQ(Caption(), std::string("已取消获取 - "_gbk) + kMainWindow.caption);
  // The abandoned worker finishes; nothing of it reaches the window.
  gated.Release();
  ASSERT_TRUE(PumpUntil([] { return MainWindow::RunningAnalyses() == 0; }));
  PumpUntil([] { return true; });
  EXPECT_EQ(Info(), "earlier lines");
  EXPECT_TRUE(session_.facts.externalLink.gbk.Str().empty());
  EXPECT_TRUE(session_.SongPageAddress.Str().empty());
}

// A port on which nobody listens any more: a demo site started and stopped.
int ClosedPort() {
  gui_test::DemoSite gone(LUMIVO_DEMO_SITE_EXE);
  return gone.Port();
}

// The box shows what the analysis wrote (the labels, their values empty), and the
// caption says why; the next press that goes through gives the caption back.
TEST_F(WindowInputTest, FailedAnalysisSaysWhyInTheCaption) {
  const int closed = ClosedPort();
  ASSERT_GT(closed, 0);
  const std::string caption = kMainWindow.caption;
  const std::string failed = "获取失败："_gbk;
  struct Case {
    const char* title;
    ConnectTo route;
    std::string address;
    std::string words;  // after "获取失败："; empty: the press went through
  };
  const Case cases[] = {
      {"missing page", {"127.0.0.1", Site().Port()}, SongAddress("fc", "99999999"),
       "服务器返回 404"_gbk},
      {"went through", {"127.0.0.1", Site().Port()}, SongAddress("fc", "12915587"), ""},
      {"no server", {"127.0.0.1", closed}, SongAddress("yc", "10010001"), "未能连接服务器"_gbk},
      {"unknown host", {"nosuch.invalid", Site().Port()}, SongAddress("yc", "10010001"),
       "找不到服务器"_gbk},
      {"no song page", {"127.0.0.1", Site().Port()}, "http://xx." + std::string(config::kSiteDomain) + "/1.html",
       std::string("这不是 "_gbk) + config::kSiteDomain + " 的歌曲页面地址"_gbk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Open(PageFetcher(), c.route);
    SetAddress(c.address);
    ClickAnalyze();
    ASSERT_TRUE(WaitUntilDone());
    EXPECT_EQ(Utf8(Caption()),
              Utf8(c.words.empty() ? caption : failed + c.words + " - " + caption));
    // Nothing of the reason goes into the box: it holds what the analysis wrote.
    const ConnectTo route = c.route;
    AnalysisSession alone;
    std::string written;
    struct Recorder : AnalysisWindow {
      Text address;
      std::string* written;
      Text ReadAddress() override { return address; }
      bool IsChecked(ModeBox box) override { return box == ModeBox::kAuto; }
      void SetInfoText(const Text& text) override { *written = text.Str(); }
      void AppendInfoText(const Text& text) override { *written += text.Str(); }
    } recorder;
    recorder.address = Text(c.address);
    recorder.written = &written;
    AnalyzeSong(&alone, recorder, [route](const Text& a) { return FetchPageText(a, &route); });
    EXPECT_EQ(Info(), written);
    if (c.title == std::string("missing page")) {
      EXPECT_NE(Info(), "") << "the labels stay";
    }
  }
}

// A server that stops between two presses of one window: the second says why.
TEST_F(WindowInputTest, ServerStoppedBetweenPressesIsNamed) {
  auto site = std::make_unique<gui_test::DemoSite>(LUMIVO_DEMO_SITE_EXE);
  ASSERT_GT(site->Port(), 0);
  Open(PageFetcher(), ConnectTo{"127.0.0.1", site->Port()});
  SetAddress(SongAddress("yc", "10010001"));
  ClickAnalyze();
  ASSERT_TRUE(WaitUntilDone());
  ASSERT_EQ(Caption(), std::string(kMainWindow.caption));
  site.reset();
  ClickAnalyze();
  ASSERT_TRUE(WaitUntilDone());
  EXPECT_EQ(Utf8(Caption()), Utf8(std::string("获取失败：未能连接服务器 - "_gbk) +
                                             kMainWindow.caption));
}

}  // namespace
}  // namespace lumivo

// The real windows, driven through their messages: MainWindow with its requests routed
// to the demo site, and the preview window and message box that its actions open.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/recipes.h"
#include "http/request.h"
#include "lumivo_config.h"
#include "text/encoding.h"
#include "text/extract.h"
#include "text/gbk_literal.h"
#include "ui/actions.h"
#include "ui/win32/controls.h"
#include "ui/win32/platform.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/player_strip.h"
#include "ui/win32/program_windows.h"
#include "ui_gui_support.h"

namespace lumivo {
namespace {

using namespace literals;
using gui_test::ClipboardContent;
using gui_test::ReadClipboard;
using gui_test::WaitForWindow;
using gui_test::WindowTextOf;

std::string AsString(const Text& t) { return t.Str(); }

// Started by the first test that needs it, shared by the rest.
gui_test::DemoSite& Site() { return gui_test::SharedDemoSite(LUMIVO_DEMO_SITE_EXE); }

PageFetcher DemoFetcher() {
  const int port = Site().Port();
  return [port](const Text& address) {
    ConnectTo to{"127.0.0.1", port};
    return FetchPageText(address, &to);
  };
}

// Collects what a window-less analysis writes, for comparison with the window.
class RecordingWindow : public AnalysisWindow {
 public:
  RecordingWindow(Text address, ModeBox box) : address_(std::move(address)), box_(box) {}
  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return box == box_; }
  void SetInfoText(const Text& text) override { text_ = text.Str(); }
  void AppendInfoText(const Text& text) override { text_ += text.Str(); }
  const std::string& Written() const { return text_; }

 private:
  Text address_;
  ModeBox box_;
  std::string text_;
};

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(Site().Port(), 0) << "the demo site did not start";
    MainWindowOptions options;
    options.session = &session_;
    options.fetch = DemoFetcher();
    options.openInBrowser = [this](const Text& address) { opened_.push_back(AsString(address)); };
    options.created = [this] {
      ++createdEvents_;
      visibleAtCreated_ = IsWindowVisible(window_->Handle()) != FALSE;
      controlsAtCreated_ = window_->Control(control_names::kAddress) != nullptr;
    };
    window_ = std::make_unique<MainWindow>(std::move(options));
    ASSERT_TRUE(LoadWindow(window_.get(), false));
    main_ = window_->Handle();
    mainThread_ = GetCurrentThreadId();
  }

  void TearDown() override {
    window_.reset();
    // The last window's quit message is for a program's loop, not for the next test.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  HWND Control(const char* name) const { return window_->Control(name); }
  void Click(const char* name) { SendMessageW(Control(name), BM_CLICK, 0, 0); }
  bool Checked(const char* name) const {
    return SendMessageW(Control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void SetChecks(bool autoBox, bool original, bool cover, bool accompaniment) {
    const std::pair<const char*, bool> states[] = {{control_names::kAuto, autoBox},
                                                   {control_names::kOriginal, original},
                                                   {control_names::kCover, cover},
                                                   {control_names::kAccompaniment, accompaniment}};
    for (const auto& [name, on] : states) {
      SendMessageW(Control(name), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  std::string Info() const { return AsString(ReadWindowText(Control(control_names::kInfo))); }

  // One press of 获取 with `address` and the mode box `box` clicked into place.
  void Analyze(const std::string& address, const char* box) {
    WriteWindowText(Control(control_names::kAddress), Text(address));
    SetChecks(false, false, false, false);
    Click(box);
    ASSERT_TRUE(Checked(box));
    Click("按钮1"_gbk);
    // The press runs beside the window: its lines arrive as a message.
    ASSERT_TRUE(gui_test::PumpMessagesUntil([this] { return !window_->Analyzing(); }))
        << "the analysis did not end";
  }

  // Presses `button` while `watch` runs on a thread of its own, free to find, read and
  // close the modal window that the press opens; returns when both are done.
  void PressWhileWatching(const char* button, const std::function<void()>& watch) {
    std::thread watcher(watch);
    Click(button);
    watcher.join();
  }

  // A visible top-level window of this thread other than the main window and the
  // message box: the preview window.
  HWND FindPreview() const {
    PreviewSearch search{main_, nullptr};
    EnumThreadWindows(mainThread_, MatchPreview, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  struct PreviewSearch {
    HWND main;
    HWND found;
  };
  static BOOL CALLBACK MatchPreview(HWND hwnd, LPARAM lparam) {
    auto* s = reinterpret_cast<PreviewSearch*>(lparam);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (hwnd != s->main && IsWindowVisible(hwnd) && lstrcmpW(cls, L"LumivoWindow") == 0) {
      s->found = hwnd;
      return FALSE;
    }
    return TRUE;
  }

  AnalysisSession session_;
  std::unique_ptr<MainWindow> window_;
  HWND main_ = nullptr;
  DWORD mainThread_ = 0;
  std::vector<std::string> opened_;
  int createdEvents_ = 0;
  bool visibleAtCreated_ = true;
  bool controlsAtCreated_ = false;
};

RECT ClientRectOf(HWND control, HWND parent) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

struct ExpectedControl {
  const char* name;
  const wchar_t* cls;
  int left, top, width, height;
  std::string text;
};

void ExpectCentred(HWND window, int width, int height) {
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
}

TEST_F(MainWindowTest, WindowFrameCaptionAndCreatedEvent) {
  EXPECT_EQ(AsString(WindowTextOf(main_)), std::string("Lumivo原创音乐基地下载信息分析 - Korvex"_gbk));
  ExpectCentred(main_, 400, 372);
  const LONG style = GetWindowLongW(main_, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
            WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD), 0);
  EXPECT_TRUE(IsWindowVisible(main_));
  EXPECT_TRUE(IsWindowUnicode(main_));
  EXPECT_EQ(GetWindow(main_, GW_OWNER), nullptr);  // its own task-bar button
  EXPECT_EQ(GetClassLongPtrW(main_, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  // The created event ran once, after the controls and before the window was shown.
  EXPECT_EQ(createdEvents_, 1);
  EXPECT_FALSE(visibleAtCreated_);
  EXPECT_TRUE(controlsAtCreated_);
}

TEST_F(MainWindowTest, ControlsInCreationOrderWithTheirPlacesTextsAndSettings) {
  const std::string sample = std::string("http://fc.") + config::kSiteDomain + "/12915587.html";
  const ExpectedControl expected[] = {
      {"呵呵呵"_gbk, kPictureBoxClass, -3, 0, 400, 90, ""},
      {"按钮6"_gbk, L"Button", 240, 316, 65, 24, "支持我们"_gbk},
      {"按钮5"_gbk, L"Button", 318, 316, 65, 24, "帮助文档"_gbk},
      {"按钮4"_gbk, L"Button", 86, 316, 65, 24, "复制地址"_gbk},
      {"按钮3"_gbk, L"Button", 163, 316, 65, 24, "在线试听"_gbk},
      {"按钮2"_gbk, L"Button", 8, 317, 65, 24, "复制信息"_gbk},
      {"音乐_信息"_gbk, L"Edit", 7, 137, 380, 175, ""},
      {"翻唱"_gbk, L"Button", 209, 120, 47, 16, "翻唱"_gbk},
      {"自动识别"_gbk, L"Button", 296, 121, 72, 16, "自动识别"_gbk},
      {"伴奏"_gbk, L"Button", 118, 121, 47, 16, "伴奏"_gbk},
      {"原创"_gbk, L"Button", 30, 121, 47, 16, "原创"_gbk},
      {"按钮1"_gbk, L"Button", 316, 92, 72, 24, "获取"_gbk},
      {"音乐_地址"_gbk, L"Edit", 8, 93, 304, 24, sample},
  };
  HWND child = GetWindow(main_, GW_CHILD);  // creation order is the z-order, top first
  HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const ExpectedControl& e : expected) {
    SCOPED_TRACE(GbkToUtf8(e.name));
    HWND control = Control(e.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control, child);
    child = GetWindow(child, GW_HWNDNEXT);
    wchar_t cls[64] = {};
    GetClassNameW(control, cls, 64);
    EXPECT_EQ(lstrcmpiW(cls, e.cls), 0);
    const RECT r = ClientRectOf(control, main_);
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right - r.left, e.width);
    EXPECT_EQ(r.bottom - r.top, e.height);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_FALSE(style & WS_DISABLED);
    if (lstrcmpW(e.cls, kPictureBoxClass) == 0) {
      EXPECT_FALSE(style & (WS_TABSTOP | WS_BORDER));
      EXPECT_EQ(GetWindowLongW(control, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), 0);
      continue;
    }
    EXPECT_TRUE(style & WS_TABSTOP);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), guiFont);
    EXPECT_EQ(AsString(WindowTextOf(control)), e.text);
    if (lstrcmpiW(e.cls, L"Edit") == 0) {
      const bool multi = std::string(e.name) == control_names::kInfo;
      // The edit control takes WS_BORDER out of its style and draws the thin line
      // itself, so only the absence of the sunken edge shows here.
      EXPECT_EQ(GetWindowLongW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
      EXPECT_EQ((style & ES_MULTILINE) != 0, multi);
      EXPECT_EQ((style & ES_WANTRETURN) != 0, multi);
      EXPECT_EQ((style & ES_AUTOHSCROLL) != 0, !multi);  // the info box wraps
      EXPECT_FALSE(style & (WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_PASSWORD | ES_NOHIDESEL |
                            ES_CENTER | ES_RIGHT));
      EXPECT_GE(static_cast<DWORD>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
      continue;
    }
    const LONG type = style & BS_TYPEMASK;
    bool modeBox = false;
    for (const auto& m : kModeBoxControls) modeBox = modeBox || std::string(m.name) == e.name;
    if (modeBox) {
      EXPECT_EQ(type, BS_AUTOCHECKBOX);
      EXPECT_FALSE(style & BS_LEFTTEXT);  // caption to the right of the box
      EXPECT_EQ(style & BS_VCENTER, BS_VCENTER);
      EXPECT_TRUE(style & BS_MULTILINE);
    } else {
      EXPECT_EQ(type, BS_PUSHBUTTON);  // no default button
      EXPECT_EQ(style & BS_CENTER, BS_CENTER);
      EXPECT_EQ(style & BS_VCENTER, BS_VCENTER);
    }
  }
  EXPECT_EQ(child, nullptr);  // no other control
  // The banner decoded from the program's resources, at its own size.
  SIZE banner = {};
  ASSERT_TRUE(PictureBoxImageSize(Control("呵呵呵"_gbk), &banner));
  EXPECT_EQ(banner.cx, 400);
  EXPECT_EQ(banner.cy, 90);
  // The start state: only 自动识别 checked, an empty information box.
  EXPECT_TRUE(Checked(control_names::kAuto));
  EXPECT_FALSE(Checked(control_names::kOriginal));
  EXPECT_FALSE(Checked(control_names::kCover));
  EXPECT_FALSE(Checked(control_names::kAccompaniment));
  EXPECT_EQ(Info(), "");
}

TEST_F(MainWindowTest, SelectModeKeepsTheBoxesExclusive) {
  const char* boxes[] = {control_names::kAuto, control_names::kOriginal, control_names::kCover,
                         control_names::kAccompaniment};
  for (const char* box : boxes) {
    SCOPED_TRACE(GbkToUtf8(box));
    SetChecks(true, true, true, true);
    Click(box);
    // The click toggled the clicked box off; the handler cleared the other three.
    for (const char* other : boxes) EXPECT_FALSE(Checked(other)) << GbkToUtf8(other);
    Click(box);
    for (const char* other : boxes) EXPECT_EQ(Checked(other), other == box) << GbkToUtf8(other);
    Click(box);  // clicking the checked box leaves all four unchecked
    for (const char* other : boxes) EXPECT_FALSE(Checked(other)) << GbkToUtf8(other);
  }
  SetChecks(true, false, false, false);
  Click(control_names::kCover);
  EXPECT_TRUE(Checked(control_names::kCover));
  EXPECT_FALSE(Checked(control_names::kAuto));
}

TEST_F(MainWindowTest, PublisherPagesOpenFromTheButtonsAndOnTheBannersPress) {
  Click("按钮6"_gbk);
  Click("按钮5"_gbk);
  HWND banner = Control("呵呵呵"_gbk);
  SendMessageW(banner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  // On the press: the tool page is open before the button comes up.
  ASSERT_EQ(opened_.size(), 3u);
  SendMessageW(banner, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  const std::string site = config::kPublisherSite;
  const std::vector<std::string> want = {site + "/?" + config::kSiteDomain,
                                         site + "/Lumivo-url.html#help",
                                         site + "/Lumivo-url.html"};
  EXPECT_EQ(opened_, want);
}

struct ModeCase {
  const char* title;
  const char* box;
  ModeBox mode;
  const char* address;  // category and number of a song the demo site serves
  RecipeSet set;
};

std::string SongAddress(const char* categoryAndNumber) {
  const std::string s = categoryAndNumber;
  return "http://" + s.substr(0, 2) + "." + config::kSiteDomain + "/" + s.substr(3) + ".html";
}

TEST_F(MainWindowTest, AnalysisInEachModeWritesTheRecipeSetsLines) {
  const ModeCase cases[] = {
      {"auto yc", control_names::kAuto, ModeBox::kAuto, "yc 10010001", RecipeSet::kAutoOriginal},
      {"auto fc", control_names::kAuto, ModeBox::kAuto, "fc 12915587", RecipeSet::kAutoCover},
      {"auto bz", control_names::kAuto, ModeBox::kAuto, "bz 20020001",
       RecipeSet::kAutoAccompaniment},
      {"original", control_names::kOriginal, ModeBox::kOriginal, "yc 10010002",
       RecipeSet::kManualOriginal},
      {"cover", control_names::kCover, ModeBox::kCover, "fc 12915587", RecipeSet::kManualCover},
      {"accompaniment", control_names::kAccompaniment, ModeBox::kAccompaniment, "bz 20020002",
       RecipeSet::kManualAccompaniment},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string address = SongAddress(c.address);
    WriteWindowText(Control(control_names::kInfo), "left over from before");
    Analyze(address, c.box);
    const std::string shown = Info();

    AnalysisSession alone;
    RecordingWindow recorder{Text(address), c.mode};
    AnalyzeSong(&alone, recorder, DemoFetcher());
    EXPECT_EQ(shown, recorder.Written());

    // The set's lines, one per row, the last the external link without a line ending.
    ASSERT_FALSE(session_.ExternalLink.View().empty());
    ASSERT_FALSE(session_.SongName.View().empty());
    const std::string last = std::string("外链地址："_gbk) + AsString(session_.ExternalLink);
    ASSERT_GE(shown.size(), last.size());
    EXPECT_EQ(shown.substr(shown.size() - last.size()), last);
    int breaks = 0;
    for (std::size_t at = shown.find("\r\n"); at != std::string::npos;
         at = shown.find("\r\n", at + 2)) {
      ++breaks;
    }
    EXPECT_EQ(breaks + 1, InfoLineCount(c.set));
    EXPECT_EQ(AsString(TextArrayAt(BuildInfoLines(c.set, session_), 1)),
              shown.substr(0, shown.find("\r\n") + 2));
  }
}

TEST_F(MainWindowTest, AppendTextGoesAfterTheUsersTextWhereverTheCaretWas) {
  HWND box = Control(control_names::kInfo);
  SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"用户"));
  SendMessageW(box, EM_SETSEL, 0, 1);
  SendMessageW(box, WM_CHAR, L'X', 0);  // typed over the selected first character
  SendMessageW(box, EM_SETSEL, 0, 0);   // caret back at the start
  AppendText(box, "第一行\r\n"_gbk);
  AppendText(box, "2"_gbk);
  EXPECT_EQ(Info(), std::string("X户第一行\r\n2"_gbk));
  DWORD from = 0;
  DWORD to = 0;
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  const DWORD units = static_cast<DWORD>(GetWindowTextLengthW(box));
  EXPECT_EQ(from, units);
  EXPECT_EQ(to, units);
  EXPECT_FALSE(SendMessageW(box, EM_CANUNDO, 0, 0));  // appended text cannot be undone
}

TEST_F(MainWindowTest, CopyInfoCopiesTheBoxAsShownThenTheTrailer) {
  Click("按钮2"_gbk);  // empty box: the trailer alone
  ClipboardContent clip = ReadClipboard();
  ASSERT_TRUE(clip.opened);
  EXPECT_EQ(clip.ansi, AsString(InfoTrailer()));
  EXPECT_EQ(clip.ansi.substr(0, 2), "\r\n");
  EXPECT_EQ(clip.unicode, ToWide(InfoTrailer()));

  Analyze(SongAddress("fc 12915587"), control_names::kAuto);
  HWND box = Control(control_names::kInfo);
  SendMessageW(box, EM_SETSEL, 0, 0);
  SendMessageW(box, WM_CHAR, L'#', 0);  // the user's own text is copied as typed
  const std::string shown = Info();
  ASSERT_EQ(shown[0], '#');
  Click("按钮2"_gbk);
  clip = ReadClipboard();
  EXPECT_EQ(clip.ansi, shown + AsString(InfoTrailer()));
  EXPECT_EQ(clip.unicode, ToWide(Text(shown + AsString(InfoTrailer()))));
}

TEST_F(MainWindowTest, CopyExternalLinkCopiesTheSessionsLink) {
  SetClipboardText("something else");
  Click("按钮4"_gbk);  // before any analysis: an empty text
  ClipboardContent clip = ReadClipboard();
  EXPECT_TRUE(clip.hasText);
  EXPECT_EQ(clip.ansi, "");

  Analyze(SongAddress("yc 10010003"), control_names::kAuto);
  const std::string link = AsString(session_.ExternalLink);
  ASSERT_FALSE(link.empty());
  // An address of no known category leaves the earlier link in place.
  Analyze("http://xx." + std::string(config::kSiteDomain) + "/1.html", control_names::kAuto);
  EXPECT_EQ(Info(), "");
  Click("按钮4"_gbk);
  clip = ReadClipboard();
  EXPECT_EQ(clip.ansi, link);
  EXPECT_EQ(clip.unicode, ToWide(Text(link)));
}

struct MessageBoxSeen {
  bool found = false;
  std::wstring text;
  bool iconShown = true;
  HWND owner = reinterpret_cast<HWND>(1);
  bool mainEnabled = true;
  bool previewOpened = false;
};

// A slow site never freezes the window: while 获取 runs, the window answers at once,
// the button waits, and the lines equal those of a quick site.
TEST(SlowSiteTest, TheWindowAnswersWhileTheAnalysisRuns) {
  gui_test::DemoSite slow(LUMIVO_DEMO_SITE_EXE, L" --delay-ms 5000");
  ASSERT_GT(slow.Port(), 0);
  ASSERT_GT(Site().Port(), 0);
  auto fetcherFor = [](int port) -> PageFetcher {
    return [port](const Text& address) {
      ConnectTo to{"127.0.0.1", port};
      return FetchPageText(address, &to);
    };
  };
  const std::string address = SongAddress("yc 10010001");
  std::string quickLines;
  {
    AnalysisSession session;
    MainWindowOptions options;
    options.session = &session;
    options.fetch = fetcherFor(Site().Port());
    MainWindow window(std::move(options));
    ASSERT_TRUE(LoadWindow(&window, false));
    WriteWindowText(window.Control(control_names::kAddress), Text(address));
    SendMessageW(window.Control("按钮1"_gbk), BM_CLICK, 0, 0);
    ASSERT_TRUE(gui_test::PumpMessagesUntil([&] { return !window.Analyzing(); }));
    quickLines = AsString(ReadWindowText(window.Control(control_names::kInfo)));
  }
  AnalysisSession session;
  MainWindowOptions options;
  options.session = &session;
  options.fetch = fetcherFor(slow.Port());
  MainWindow window(std::move(options));
  ASSERT_TRUE(LoadWindow(&window, false));
  WriteWindowText(window.Control(control_names::kAddress), Text(address));
  HWND button = window.Control("按钮1"_gbk);
  SendMessageW(button, BM_CLICK, 0, 0);
  ASSERT_TRUE(window.Analyzing());
  EXPECT_FALSE(IsWindowEnabled(button));
  // Another thread asks the window while its own thread pumps, as a user's desktop does.
  std::atomic<bool> answered{false};
  std::thread asker([&] {
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(window.Handle(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100,
                                   &result) != 0;
  });
  ASSERT_TRUE(gui_test::PumpMessagesUntil([&] { return answered.load(); }, 2));
  asker.join();
  EXPECT_TRUE(window.Analyzing()) << "the slow site answered too early to show anything";
  ASSERT_TRUE(gui_test::PumpMessagesUntil([&] { return !window.Analyzing(); }, 120));
  EXPECT_TRUE(IsWindowEnabled(button));
  EXPECT_EQ(AsString(ReadWindowText(window.Control(control_names::kInfo))), quickLines);
  EXPECT_FALSE(session.ExternalLink.View().empty());
  while (PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST_F(MainWindowTest, PreviewGateShowsTheMessageAndOpensNoWindow) {
  // Before any analysis, and after one whose handler response held no link.
  for (const char* before : {"", "fc 12915588"}) {
    SCOPED_TRACE(before);
    if (before[0] != '\0') {
      Analyze(SongAddress(before), control_names::kAuto);
      ASSERT_FALSE(Info().empty());
    }
    MessageBoxSeen seen;
    PressWhileWatching("按钮3"_gbk, [&] {
      HWND box = WaitForWindow([] {
        HWND w = gui_test::FindProcessWindow(GetCurrentProcessId(), L"#32770", L"信息：");
        return w != nullptr && IsWindowVisible(w) ? w : nullptr;  // text filled in by then
      });
      if (box == nullptr) {
        // Whatever opened instead must not keep the test waiting.
        if (HWND other = FindPreview()) {
          seen.previewOpened = true;
          PostMessageW(other, WM_CLOSE, 0, 0);
        }
        return;
      }
      seen.found = true;
      seen.text = gui_test::StaticTexts(box);
      HWND icon = GetDlgItem(box, 1088);  // the message box's icon control
      seen.iconShown = icon != nullptr && SendMessageW(icon, STM_GETICON, 0, 0) != 0;
      seen.owner = GetWindow(box, GW_OWNER);
      seen.mainEnabled = IsWindowEnabled(main_) != FALSE;  // task-modal
      seen.previewOpened = FindPreview() != nullptr;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, L"请输入链接地址后再进行试听！");
    EXPECT_FALSE(seen.iconShown);
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_FALSE(seen.mainEnabled);
    EXPECT_FALSE(seen.previewOpened);
    EXPECT_TRUE(IsWindowEnabled(main_));
  }
}

struct PreviewSeen {
  bool found = false;
  std::string caption;
  std::string lyrics;
  std::wstring stripClass;
  bool mainEnabled = true;
  RECT outer = {};
  RECT lyricsRect = {};
  RECT stripRect = {};
  LONG style = 0;
  LONG lyricsStyle = 0;
  HWND owner = nullptr;
  bool ownerVisible = true;
};

PreviewSeen WatchPreview(HWND main, const std::function<HWND()>& find) {
  PreviewSeen seen;
  HWND preview = WaitForWindow(find);
  if (preview == nullptr) return seen;
  seen.found = true;
  seen.caption = AsString(WindowTextOf(preview));
  HWND lyrics = GetDlgItem(preview, kFirstControlId + FindControl(kPreviewWindow, control_names::kLyrics));
  HWND strip =
      GetDlgItem(preview, kFirstControlId + FindControl(kPreviewWindow, control_names::kBrowser));
  seen.lyrics = AsString(WindowTextOf(lyrics));
  wchar_t cls[64] = {};
  GetClassNameW(strip, cls, 64);
  seen.stripClass = cls;
  seen.mainEnabled = IsWindowEnabled(main) != FALSE;
  GetWindowRect(preview, &seen.outer);
  seen.lyricsRect = ClientRectOf(lyrics, preview);
  seen.stripRect = ClientRectOf(strip, preview);
  seen.style = GetWindowLongW(preview, GWL_STYLE);
  seen.lyricsStyle = GetWindowLongW(lyrics, GWL_STYLE);
  seen.owner = GetWindow(preview, GW_OWNER);
  seen.ownerVisible = seen.owner != nullptr && IsWindowVisible(seen.owner);
  PostMessageW(preview, WM_CLOSE, 0, 0);
  return seen;
}

TEST_F(MainWindowTest, PreviewShowsTheSongAndDisablesTheMainWindowWhileOpen) {
  Analyze(SongAddress("yc 10010001"), control_names::kAuto);
  ASSERT_FALSE(session_.ExternalLink.View().empty());
  const Text songA = session_.SongName;
  // Another top-level window of the program, disabled before the preview opens: its
  // earlier state comes back too.
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  EnableWindow(other, FALSE);
  const Text linkA = session_.ExternalLink;

  PreviewSeen seen;
  PressWhileWatching("按钮3"_gbk, [&] { seen = WatchPreview(main_, [this] { return FindPreview(); }); });
  ASSERT_TRUE(seen.found);
  // The web player's place holds the program's own player strip.
  EXPECT_EQ(seen.stripClass, kPlayerStripClass);
  EXPECT_EQ(seen.caption, std::string("正在试听："_gbk) + AsString(songA) + " - " +
                              config::kPublisherSiteName);
  EXPECT_FALSE(seen.lyrics.empty());
  EXPECT_EQ(seen.lyrics, AsString(session_.LyricsText));
  EXPECT_EQ(seen.lyrics.find("<br/>"), std::string::npos);
  EXPECT_FALSE(seen.mainEnabled);
  EXPECT_TRUE(IsWindowEnabled(main_));
  EXPECT_FALSE(IsWindowEnabled(other));
  DestroyWindow(other);
  EXPECT_EQ(FindPreview(), nullptr);  // closed and destroyed

  EXPECT_EQ(seen.outer.right - seen.outer.left, 370);
  EXPECT_EQ(seen.outer.bottom - seen.outer.top, 300);
  EXPECT_EQ(seen.outer.left, (GetSystemMetrics(SM_CXSCREEN) - 370) / 2);
  EXPECT_EQ(seen.outer.top, (GetSystemMetrics(SM_CYSCREEN) - 300) / 2);
  EXPECT_EQ(seen.style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(seen.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD), 0);
  // Owned by an invisible window of the program: no task-bar button of its own.
  EXPECT_NE(seen.owner, nullptr);
  EXPECT_NE(seen.owner, main_);
  EXPECT_FALSE(seen.ownerVisible);
  const RECT wantLyrics = {4, 33, 4 + 355, 33 + 235};
  const RECT wantStrip = {2, 1, 2 + 360, 1 + 27};
  EXPECT_TRUE(EqualRect(&seen.lyricsRect, &wantLyrics));
  EXPECT_TRUE(EqualRect(&seen.stripRect, &wantStrip));
  EXPECT_EQ(seen.lyricsStyle & (ES_MULTILINE | WS_VSCROLL | WS_TABSTOP),
            ES_MULTILINE | WS_VSCROLL | WS_TABSTOP);
  EXPECT_FALSE(seen.lyricsStyle & (ES_READONLY | ES_AUTOHSCROLL | WS_HSCROLL));

  // A manual analysis of song B: caption and link are B's, the lyrics still A's.
  const std::string lyricsA = seen.lyrics;
  Analyze(SongAddress("bz 20020002"), control_names::kAccompaniment);
  ASSERT_NE(AsString(session_.ExternalLink), AsString(linkA));
  PreviewSeen again;
  PressWhileWatching("按钮3"_gbk, [&] { again = WatchPreview(main_, [this] { return FindPreview(); }); });
  ASSERT_TRUE(again.found);
  EXPECT_EQ(again.caption, std::string("正在试听："_gbk) + AsString(session_.SongName) + " - " +
                               config::kPublisherSiteName);
  EXPECT_EQ(again.lyrics, lyricsA);
  EXPECT_TRUE(IsWindowEnabled(main_));
}

}  // namespace
}  // namespace lumivo

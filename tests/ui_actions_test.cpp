// The window-independent half of the two windows' actions, and the description tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "ui/actions.h"
#include "ui/failure_words.h"
#include "ui/window_description.h"

namespace lumivo {
namespace {

using namespace literals;

// Unwraps a Text so EXPECT_EQ compares and prints plain strings.
std::string AsString(const Text& t) { return t.Str(); }

// The expected trailer of copied info: it starts with CRLF so that it closes a last line lacking a
// line ending, and it ends with the tool page path on the configured publisher site.
const std::string kTrailer = std::string("\r\n本信息由【Lumivo中国原创音乐基地下载地址分析工具】生成！\r\n下载地址："_gbk) +
                             config::kPublisherSite + "/Lumivo-url.html";

TEST(SelectMode, ClearsTheOtherThreeInTheTablesOrder) {
  struct Case {
    ModeBox clicked;
    ModeBox cleared[3];
  };
  // The clearing order is not enum order: it is the base order original, cover, accompaniment,
  // with auto taking the slot of the clicked box.
  const Case cases[] = {
      {ModeBox::kAuto, {ModeBox::kOriginal, ModeBox::kCover, ModeBox::kAccompaniment}},
      {ModeBox::kOriginal, {ModeBox::kAuto, ModeBox::kCover, ModeBox::kAccompaniment}},
      {ModeBox::kCover, {ModeBox::kOriginal, ModeBox::kAuto, ModeBox::kAccompaniment}},
      {ModeBox::kAccompaniment, {ModeBox::kOriginal, ModeBox::kCover, ModeBox::kAuto}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.clicked));
    const SelectModeRule& rule = SelectModeFor(c.clicked);
    EXPECT_EQ(rule.clicked, c.clicked);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rule.cleared[i], c.cleared[i]) << i;
  }
}

// Absent and empty box text both yield the trailer alone, so the copied text then starts with a
// line break.
TEST(CopyInfo, EmptyBoxGivesTheTrailerAloneBeginningWithALineBreak) {
  EXPECT_EQ(AsString(InfoTrailer()), kTrailer);
  EXPECT_EQ(AsString(CopyInfoText(Text())), kTrailer);
  EXPECT_EQ(AsString(CopyInfoText("")), kTrailer);
  EXPECT_EQ(kTrailer.substr(0, 2), "\r\n");
}

// The box text is kept byte for byte and the trailer is appended right after it, with no separator
// in between.
TEST(CopyInfo, TrailerEndsTheLinkLineThatHasNoLineEnding) {
  const std::string lines = std::string("歌曲名称：小城\r\n外链地址："_gbk) + "http://x/1.mp3";
  EXPECT_EQ(AsString(CopyInfoText(Text(lines))), lines + kTrailer);
}

TEST(CopyExternalLink, AbsentLinkCopiesTheEmptyText) {
  AnalysisSession session;
  const Text copied = CopyExternalLinkText(session);
  EXPECT_FALSE(copied.IsAbsent());  // the clipboard gets a text, an empty one
  EXPECT_EQ(AsString(copied), "");
  // A recorded link is copied verbatim, blanks included.
  session.facts.externalLink.gbk = "http://m.example/a b.mp3";
  EXPECT_EQ(AsString(CopyExternalLinkText(session)), "http://m.example/a b.mp3");
}

// All three addresses are built from the configured site, and the support page adds the domain as
// its query.
TEST(PublisherPages, Addresses) {
  const std::string site = config::kPublisherSite;
  EXPECT_EQ(AsString(SupportPageAddress()), site + "/?" + config::kSiteDomain);
  EXPECT_EQ(AsString(HelpPageAddress()), site + "/Lumivo-url.html#help");
  EXPECT_EQ(AsString(ToolPageAddress()), site + "/Lumivo-url.html");
}

// The gate tests only whether the link is non-empty, so both the default absent link and an empty
// one keep it shut.
TEST(PreviewGate, OpensOnlyForANonEmptyLink) {
  AnalysisSession session;
  EXPECT_FALSE(PreviewGateOpen(session));
  session.facts.externalLink.gbk = "";
  EXPECT_FALSE(PreviewGateOpen(session));
  session.facts.externalLink.gbk = " ";  // a blank is a link as far as the gate is concerned
  EXPECT_TRUE(PreviewGateOpen(session));
  EXPECT_EQ(AsString(PreviewGateMessage()), std::string("请输入链接地址后再进行试听！"_gbk));
  EXPECT_EQ(AsString(MessageCaption()), std::string("信息："_gbk));
}

// The player strip reads its colours and switches from the same parameter text.
// Writes down what the shared dispatch asks of a window, one line per call.
class RecordingWindow : public ActionWindow {
 public:
  // Each override appends one fixed token ending in ';', so the order and count of dispatched
  // calls compare as a single string.
  std::string calls;
  // Returned by Record(); the dispatch reads its link to decide whether the preview gate opens.
  AnalysisSession record;

  void PressAnalyze() override { calls += "analyze;"; }
  void CopyInfo() override { calls += "copy info;"; }
  void CopyExternalLink() override { calls += "copy link;"; }
  const AnalysisSession& Record() const override { return record; }
  void ShowNotice(const Text& message) override { calls += "notice " + message.Str() + ";"; }
  void ShowPreview() override { calls += "preview;"; }
  void OpenAddress(const Text& address) override { calls += "open " + address.Str() + ";"; }
  void UncheckModeBox(ModeBox box) override {
    calls += "uncheck " + std::to_string(static_cast<int>(box)) + ";";
  }
};

// Both windows reach their actions through this one dispatch, so each row of the main
// window's table is checked once here for both.
TEST(RunControlAction, EachRowOfTheMainWindowRaisesItsAction) {
  // For each row the expected calls follow from its action. With the default empty record, a
  // preview row must only show the gate notice. A mode box row expects the three unchecks that
  // SelectModeFor gives for its box.
  for (int i = 0; i < kMainWindow.controlCount; ++i) {
    const ControlDescription& control = kMainWindow.controls[i];
    SCOPED_TRACE(control.name);
    RecordingWindow window;
    // Rows are 0-based table indexes here, unlike TextArrayAt.
    RunControlAction(kMainWindow, i, &window);
    std::string want;
    switch (control.action) {
      case Action::kNone: break;
      case Action::kAnalyzeSong: want = "analyze;"; break;
      case Action::kCopyInfo: want = "copy info;"; break;
      case Action::kCopyExternalLink: want = "copy link;"; break;
      case Action::kOpenPreview: want = "notice " + PreviewGateMessage().Str() + ";"; break;
      case Action::kOpenSupportPage: want = "open " + SupportPageAddress().Str() + ";"; break;
      case Action::kOpenHelpPage: want = "open " + HelpPageAddress().Str() + ";"; break;
      case Action::kOpenToolPage: want = "open " + ToolPageAddress().Str() + ";"; break;
      case Action::kSelectMode: {
        // Stays kAuto when no mode-box entry carries this row's name.
        ModeBox clicked = ModeBox::kAuto;
        for (const ModeBoxControl& entry : kModeBoxControls) {
          if (std::string(entry.name) == control.name) clicked = entry.box;
        }
        for (ModeBox cleared : SelectModeFor(clicked).cleared) {
          want += "uncheck " + std::to_string(static_cast<int>(cleared)) + ";";
        }
        break;
      }
    }
    // A kNone row must raise no call at all.
    EXPECT_EQ(window.calls, want);
  }
}

TEST(RunControlAction, PreviewOpensPastTheGateAndRowsOutsideTheTableDoNothing) {
  // The preview row is found by its action, not a fixed index, and the ASSERT stops the test if
  // the table has none.
  int previewRow = -1;
  for (int i = 0; i < kMainWindow.controlCount; ++i) {
    if (kMainWindow.controls[i].action == Action::kOpenPreview) previewRow = i;
  }
  ASSERT_NE(previewRow, -1);
  RecordingWindow window;
  window.record.facts.externalLink.gbk = "http://x.example/a.mp3";
  RunControlAction(kMainWindow, previewRow, &window);
  EXPECT_EQ(window.calls, "preview;");
  // Both neighbours of the valid range, -1 and controlCount, must add nothing to the calls already
  // recorded.
  RunControlAction(kMainWindow, -1, &window);
  RunControlAction(kMainWindow, kMainWindow.controlCount, &window);
  EXPECT_EQ(window.calls, "preview;");
}

TEST(PlayerParameter, SettingsReadFromTheOneText) {
  EXPECT_EQ(AsString(PlayerParameters()),
            "&amp;bg=0xeeeeee&amp;leftbg=0xADADAD&amp;lefticon=0x333333&amp;rightbg=0xA3A3A3"
            "&amp;rightbghover=0x6E6E6E&amp;righticon=0x030303&amp;righticonhover=0xffffff"
            "&amp;text=0x666666&amp;slider=0x666666&amp;track=0xFFFFFF&amp;border=0x666666"
            "&amp;loader=0x999999&amp;loop=yes&amp;autostart=yes");
  struct Case { const char* name; const char* value; unsigned color; };
  // Colours are read as hex after 0x in either letter case. A value that is not a colour, such as
  // yes, or a name that is not found, returns the fallback. Names match whole: "icon" does not
  // match the tail of lefticon or righticon, and "amp;bg" finds nothing even though that byte run
  // comes before '=' in the text.
  const Case cases[] = {
      {"bg", "0xeeeeee", 0xEEEEEE},        {"leftbg", "0xADADAD", 0xADADAD},
      {"righticonhover", "0xffffff", 0xFFFFFF}, {"loader", "0x999999", 0x999999},
      {"loop", "yes", 0x123456},           {"autostart", "yes", 0x123456},
      {"righticon", "0x030303", 0x030303}, {"icon", "", 0x123456},  // not a suffix match
      {"amp;bg", "", 0x123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsString(PlayerParameter(Text(c.name))), c.value);
    EXPECT_EQ(PlayerParameterColor(Text(c.name), 0x123456), c.color);
  }
}

// A mobile detail page holding `lyrics` between the page's own delimiters.
std::string MobilePage(const std::string& lyrics) {
  // The left delimiter ends with a CR after the opening p tag, and the right delimiter starts with
  // eight spaces and a tab before the closing p. The lyrics go between them unchanged.
  return std::string("<div><span>"_gbk) + "歌词</span>\r\n\t\t</div>\r\n\t\t<p class=\"info_txt\">\r"_gbk +
         lyrics + "        \t</p>\r\n\t\t<div class=\"m_part\">\r<p>tail</p>";
}

TEST(Lyrics, ExtractedBetweenThePagesDelimiters) {
  struct Case {
    const char* name;
    std::string page;
    std::string want;
  };
  // Both delimiters must match byte for byte, tabs and CRs included. A missing right delimiter, a
  // differing left one or an empty page gives an empty result, while found lyrics keep their inner
  // whitespace and markup.
  const Case cases[] = {
      {"plain", MobilePage("\n  line<br/>two\r\n"), "\n  line<br/>two\r\n"},
      {"no right delimiter", std::string("歌词</span>\r\n\t\t</div>\r\n\t\t<p class=\"info_txt\">\rx"_gbk),
       ""},
      // One tab too few before the div: the left delimiter is not on the page.
      {"markup differs", std::string("歌词</span>\r\n\t</div>\r\n\t\t<p class=\"info_txt\">\rx"_gbk) +
                             "        \t</p>\r\n\t\t<div class=\"m_part\">\r",
       ""},
      {"empty page", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsString(ExtractLyrics(Text(c.page))), c.want);
  }
}

// PreparePreview stores the extracted markup and the line-broken text in the session and returns
// the caption and lyrics. The caption is a fixed prefix, then the song name, then " - ", then the
// configured site name.
TEST(PreparePreview, CaptionAddressAndLyricsFromTheSession) {
  AnalysisSession session;
  session.facts.name.gbk = "小城"_gbk;
  session.facts.externalLink.gbk = "http://b.example/b.mp3";
  session.MobilePageText = Text(MobilePage("one<br/>two<BR/>three<Br/>four<br />five"));
  const PreviewContent content = PreparePreview(&session);
  EXPECT_EQ(AsString(content.caption),
            std::string("正在试听：小城 - "_gbk) + config::kPublisherSiteName);
  EXPECT_EQ(AsString(session.LyricsMarkup), "one<br/>two<BR/>three<Br/>four<br />five");
  // Tags in any letter case break the line; one with a blank before the slash stays.
  EXPECT_EQ(AsString(session.LyricsText), "one\r\ntwo\r\nthree\r\nfour<br />five");
  // The returned lyrics are the same text that was stored in the session.
  EXPECT_EQ(AsString(content.lyrics), AsString(session.LyricsText));
}

TEST(PreparePreview, EmptyNameAndNoMobilePage) {
  // With no mobile page, earlier stored lyrics are overwritten with empty values. An empty name
  // leaves the prefix directly followed by " - ".
  AnalysisSession session;
  session.facts.externalLink.gbk = "http://c.example/c.mp3";
  session.LyricsMarkup = "old";
  session.LyricsText = "old";
  const PreviewContent content = PreparePreview(&session);
  EXPECT_EQ(AsString(content.caption), std::string("正在试听： - "_gbk) + config::kPublisherSiteName);
  EXPECT_EQ(AsString(content.lyrics), "");
  EXPECT_EQ(AsString(session.LyricsMarkup), "");  // replaced, not kept from before
  EXPECT_EQ(AsString(session.LyricsText), "");
}

// Each call recomputes the stored values from the session's page rather than adding to them, so
// repeated openings do not accumulate.
TEST(PreparePreview, SecondOpeningGivesTheSameValues) {
  AnalysisSession session;
  session.facts.name.gbk = "A";
  session.facts.externalLink.gbk = "http://a/";
  session.MobilePageText = Text(MobilePage("x<br/>y"));
  const PreviewContent first = PreparePreview(&session);
  const Text markup = session.LyricsMarkup;
  const Text lyrics = session.LyricsText;
  const PreviewContent second = PreparePreview(&session);
  EXPECT_EQ(AsString(first.caption), AsString(second.caption));
  EXPECT_EQ(AsString(session.LyricsMarkup), AsString(markup));
  EXPECT_EQ(AsString(session.LyricsText), AsString(lyrics));
}

TEST(CentredPosition, QuotientsTruncateTowardZero) {
  struct Case {
    int screenW, screenH, w, h, left, top;
  };
  // Left is (screen width - window width) / 2 with C++ division truncating toward zero, e.g. (1025
  // - 400) / 2 = 312 and (301 - 400) / 2 = -99 / 2 = -49; top works the same way.
  const Case cases[] = {
      {1024, 768, 400, 372, 312, 198},
      {1025, 769, 400, 372, 312, 198},  // odd remainders drop
      {300, 300, 400, 372, -50, -36},   // a screen smaller than the window
      {301, 301, 400, 372, -49, -35},   // -99/2 is -49, not -50
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenW);
    const WindowPosition p = CentredPosition(c.screenW, c.screenH, c.w, c.h);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
  }
}

TEST(Descriptions, NamesAreUniqueAndEveryNamedControlExists) {
  // Names must be unique per window because controls are found by name. FindControl returns an
  // index of 0 or above, or -1 when the name is not there.
  for (const WindowDescription* w : {&kMainWindow, &kPreviewWindow}) {
    std::set<std::string> names;
    for (int i = 0; i < w->controlCount; ++i) {
      EXPECT_TRUE(names.insert(w->controls[i].name).second) << i;
    }
  }
  for (const char* name : {control_names::kAddress, control_names::kInfo}) {
    EXPECT_GE(FindControl(kMainWindow, name), 0);
  }
  for (const auto& box : kModeBoxControls) {
    const int i = FindControl(kMainWindow, box.name);
    ASSERT_GE(i, 0);
    EXPECT_EQ(kMainWindow.controls[i].kind, ControlKind::kCheckBox);
    EXPECT_EQ(kMainWindow.controls[i].action, Action::kSelectMode);
    // Only the automatic box starts checked.
    EXPECT_EQ((kMainWindow.controls[i].settings & kChecked) != 0, box.box == ModeBox::kAuto);
  }
  EXPECT_GE(FindControl(kPreviewWindow, control_names::kLyrics), 0);
  EXPECT_GE(FindControl(kPreviewWindow, control_names::kBrowser), 0);
  EXPECT_EQ(FindControl(kMainWindow, "nothing"), -1);
}

// The address box starts out holding the sample address as its text.
TEST(Descriptions, SampleAddressNamesTheSiteDomain) {
  EXPECT_EQ(std::string(kSampleAddress),
            std::string("http://fc.") + config::kSiteDomain + "/12915587.html");
  const int i = FindControl(kMainWindow, control_names::kAddress);
  EXPECT_EQ(std::string(kMainWindow.controls[i].text), std::string(kSampleAddress));
}

TEST(LayoutTabOrder, RowsFromTheTopEachFromTheLeft) {
  struct Case {
    const WindowDescription* window;
    std::vector<std::string> names;
  };
  // Order follows screen position, not creation order, so the numbered buttons need not come in
  // number order.
  const Case cases[] = {
      {&kMainWindow,
       {control_names::kAddress, "按钮1"_gbk, control_names::kOriginal,
        control_names::kAccompaniment, control_names::kCover, control_names::kAuto,
        control_names::kInfo, "按钮2"_gbk, "按钮4"_gbk, "按钮3"_gbk, "按钮6"_gbk, "按钮5"_gbk}},
      // The player strip sits above the lyrics, though created after them.
      {&kPreviewWindow, {control_names::kBrowser, control_names::kLyrics}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window->caption);
    std::vector<std::string> got;
    for (int i : LayoutTabOrder(*c.window)) got.push_back(c.window->controls[i].name);
    EXPECT_EQ(got, c.names);  // the banner, without a tab stop, is left out
  }
}

TEST(AnalysisFailureWords, SaysWhyAPressFoundNoSong) {
  // Builds a record from a transport exit code and an HTTP status; exit code 0 with status 200 is
  // a request that went fine.
  const auto record = [](int exitCode, int status) {
    RequestRecord r;
    r.report.exitCode = exitCode;
    r.report.status = status;
    return r;
  };
  AnalysisSession found;
  found.facts.externalLink.gbk = Text("http://x/1.mp3");
  const AnalysisSession linkless;
  const std::vector<RequestRecord> fine = {record(0, 200), record(0, 200)};
  // The mobile page's refusal comes after the song page's 404: the first one says why.
  const std::vector<RequestRecord> failed = {record(0, 200), record(0, 404), record(7, 0)};
  const std::vector<RequestRecord> unresolved = {record(6, 0)};
  const std::string notASongPage =
      std::string("这不是 "_gbk) + config::kSiteDomain + " 的歌曲页面地址"_gbk;
  struct Case {
    const char* title;
    bool checked, lines;
    const std::vector<RequestRecord>* requests;
    const AnalysisSession* result;
    std::string want;
  };
  // The checks run in this order: no mode checked, then no lines written, then the first failing
  // request, then no link. A failure outranks a link kept from before. Without failures a found
  // link gives empty words, and a null request list counts as no failures.
  const Case cases[] = {
      {"found", true, true, &fine, &found, ""},
      {"a reporting-free fetcher that found it", true, true, nullptr, &found, ""},
      {"no box", false, false, nullptr, &linkless, "没有勾选任何模式，未分析"_gbk},
      {"no lines", true, false, &fine, &linkless, notASongPage},
      {"failed request", true, true, &failed, &linkless, "服务器返回 404"_gbk},
      {"failed request, an old link kept", true, true, &failed, &found, "服务器返回 404"_gbk},
      {"no host", true, true, &unresolved, &linkless, "找不到服务器"_gbk},
      {"no link", true, true, &fine, &linkless, "没有找到这首歌的外部链接"_gbk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    AnalysisResultView view;
    view.anyModeChecked = c.checked;
    view.wroteLines = c.lines;
    view.requests = c.requests;
    view.result = c.result;
    EXPECT_EQ(AsString(AnalysisFailureWords(view)), c.want);
  }
}

}  // namespace
}  // namespace lumivo

// One press of "获取" against an in-memory site: the order of steps and fetches, the
// session fields each press writes and keeps, and the lines it appends.
#include "analysis/analyze.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lumivo_config.h"
#include "text/encoding.h"

namespace lumivo {
namespace {

// Test strings are written in UTF-8 and converted here to the GBK Text that the procedure reads
// and writes. A character GBK lacks comes out as "?", as the last test shows.
Text GbkText(const std::string& utf8) { return Utf8ToGbkText(utf8); }

std::string Domain() { return config::kSiteDomain; }
std::string SongAddress(const std::string& category, const std::string& number) {
  return "http://" + category + "." + Domain() + "/" + number + ".html";
}
// For ("fc", "12915587") the path is "/detail/fc-12915587-1.html" on the mobile host. In these
// tests only the cover flow of box 0 fetches it.
std::string MobileAddress(const std::string& category, const std::string& number) {
  return std::string("http://") + config::kMobileHost + "/detail/" + category + "-" + number +
         "-1.html";
}
// The category goes into SongType, so a flow can ask for "yc" or "bz" while the typed address says
// "fc".
std::string HandlerAddress(const std::string& category, const std::string& number) {
  return std::string("http://") + config::kHandlerHost + "/HandlerMP3.ashx?SongType=" +
         category + "&SongID=" + number;
}

// Records every contact of the procedure with the window and the site, in one log.
class Recorder : public AnalysisWindow {
 public:
  // An address that is missing here is fetched as an empty Text, which is how the tests make a
  // site unreachable.
  std::map<std::string, std::string> pages;  // address -> UTF-8 body
  std::string address;                       // as typed, UTF-8
  // Indexed by the ModeBox value. The default has only box 0 checked, the automatic mode.
  bool checked[4] = {true, false, false, false};
  std::vector<std::string> log;
  std::vector<std::string> fetched;
  // Keeps each AppendInfoText call apart so tests can count lines. info holds their joined bytes
  // after the last SetInfoText.
  std::vector<Text> appended;
  std::string info;  // GBK bytes of the box

  Text ReadAddress() override {
    log.push_back("read address");
    return GbkText(address);
  }
  bool IsChecked(ModeBox box) override {
    const int i = static_cast<int>(box);
    log.push_back("checked " + std::to_string(i));
    return checked[i];
  }
  // Replaces the whole box. The procedure calls it first on every press, which is why a second
  // press starts empty.
  void SetInfoText(const Text& text) override {
    log.push_back("set");
    info = text.Str();
  }
  void AppendInfoText(const Text& text) override {
    log.push_back("append");
    appended.push_back(text);
    info += text.Str();
  }
  // The lambda captures this, so the Recorder must outlive the call. It writes into the same log
  // as the window calls, so the order of fetches among them can be checked.
  PageFetcher Fetcher() {
    return [this](const Text& a) {
      log.push_back("fetch " + a.Str());
      fetched.push_back(a.Str());
      auto it = pages.find(a.Str());
      return it == pages.end() ? Text() : Text(it->second);
    };
  }
  // Clears only the per-press records. pages, address, checked and the session survive, so a
  // second press sees what the first one left behind.
  void Press(AnalysisSession* session) {
    log.clear();
    fetched.clear();
    appended.clear();
    AnalyzeSong(session, *this, Fetcher());
  }
  // Leaves exactly one box checked.
  void Check(ModeBox box) {
    for (bool& b : checked) b = false;
    checked[static_cast<int>(box)] = true;
  }
};

// The song page supplies the name, the StaticTime value shown as 出品, the format and the size. Its
// player file is not what the box shows as 下载地址; that comes from the mobile page.
const char kCoverPage[] =
    "<script>\r\n    var SongName   = \"青石巷\";\r\n    var StaticTime = \"2014-05-01\";\r\n"
    "</script>\r\n<a href=\"/d\" title=\"格式：MP3&#10;大小：4.02MB\">下载</a>\r\n"
    "<p><em>格式：</em>MP3<br /><em>大小：</em>4.02MB<br /></p>\r\n"
    "player.setup({ file: \"http://cdn.example/fc.mp3\", width: 1 });\r\n";
// The first line ends in a bare "\r". The singers sit between "&nbsp;:&nbsp;" separators.
const char kCoverMobile[] =
    "<td><span>演唱&nbsp;:&nbsp;小雨</span></td>\r"
    "<td><span>原唱&nbsp;:&nbsp;老歌手</span></td>\r\n"
    "$(\"#download\").attr(\"href\",\"http://cdn.example/fc-m.mp3\");\r\n";
// The link is read from the attribute spelled "addres"; its value becomes ExternalLink.
const char kCoverHandler[] = "<song addres=\"http://cdn.example/fc-link.mp3\" />";
const char kOriginalHandler[] = "<song addres=\"http://cdn.example/yc-link.mp3\" />";

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only fc has song, mobile and handler pages; yc has just a handler answer and bz has nothing.
    // A flow asking for anything else gets empty text.
    site.pages[SongAddress("fc", "12915587")] = kCoverPage;
    site.pages[MobileAddress("fc", "12915587")] = kCoverMobile;
    site.pages[HandlerAddress("fc", "12915587")] = kCoverHandler;
    site.pages[HandlerAddress("yc", "12915587")] = kOriginalHandler;
    site.address = SongAddress("fc", "12915587");
  }
  Recorder site;
  AnalysisSession session;
};

// Box 0 is checked only after the song page is fetched. Its flow fetches the mobile page and then
// the handler and appends nine lines. Only after that are boxes 1 to 3 queried.
TEST_F(AnalysisTest, AutoCoverStepsInOrder) {
  site.Press(&session);
  const std::vector<std::string> want = {
      "set",
      "read address",
      "fetch " + SongAddress("fc", "12915587"),
      "checked 0",
      "fetch " + MobileAddress("fc", "12915587"),
      "fetch " + HandlerAddress("fc", "12915587"),
      "append", "append", "append", "append", "append", "append", "append", "append", "append",
      "checked 1",
      "checked 2",
      "checked 3",
  };
  EXPECT_EQ(site.log, want);
  EXPECT_EQ(site.info, GbkText("音乐编号：12915587\r\n音乐名称：青石巷\r\n演唱：小雨\r\n原唱：老歌手\r\n"
                         "出品：2014-05-01\r\n格式：MP3\r\n大小：4.02MB\r\n"
                         "下载地址：http://cdn.example/fc-m.mp3\r\n"
                         "外链地址：http://cdn.example/fc-link.mp3")
                           .Str());
  EXPECT_EQ(site.appended.back(), GbkText("外链地址：http://cdn.example/fc-link.mp3"));

  // Every field a cover flow writes. SongPageText holds the fetched body converted to GBK.
  EXPECT_EQ(session.SongPageAddress, GbkText(SongAddress("fc", "12915587")));
  EXPECT_EQ(session.SongCategory, Text("fc"));
  EXPECT_EQ(session.SongPageText, GbkText(kCoverPage));  // converted to GBK
  EXPECT_EQ(session.SongNumber, Text("12915587"));
  EXPECT_EQ(session.SongName, GbkText("青石巷"));
  EXPECT_EQ(session.MobilePageAddress, GbkText(MobileAddress("fc", "12915587")));
  EXPECT_EQ(session.MobilePageText, GbkText(kCoverMobile));
  EXPECT_EQ(session.HandlerResponse, GbkText(kCoverHandler));
  EXPECT_EQ(session.ExternalLink, Text("http://cdn.example/fc-link.mp3"));
}

// The original flow takes its category from the checked box, not from "fc". It skips the mobile
// page, so an earlier MobilePageText stays and the fresh session's MobilePageAddress stays absent.
TEST_F(AnalysisTest, ManualOriginalUsesTheBoxNotTheAddress) {
  site.Check(ModeBox::kOriginal);
  session.MobilePageText = "earlier mobile page";
  site.Press(&session);
  const std::vector<std::string> want = {SongAddress("fc", "12915587"),
                                         HandlerAddress("yc", "12915587")};
  EXPECT_EQ(site.fetched, want);
  EXPECT_EQ(site.appended.size(), 12u);
  EXPECT_EQ(site.appended.back(), GbkText("外链地址：http://cdn.example/yc-link.mp3"));
  EXPECT_EQ(session.MobilePageText, Text("earlier mobile page"));
  EXPECT_TRUE(session.MobilePageAddress.IsAbsent());
}

TEST_F(AnalysisTest, HashesAreRemovedEverywhere) {
  site.address = "#http://fc." + Domain() + "/129#15587.ht#ml##";
  site.Press(&session);
  const std::vector<std::string> want = {SongAddress("fc", "12915587"),
                                         MobileAddress("fc", "12915587"),
                                         HandlerAddress("fc", "12915587")};
  EXPECT_EQ(site.fetched, want);
  EXPECT_EQ(site.appended.front(), GbkText("音乐编号：12915587\r\n"));
}

// A leading blank is kept in the fetched address and in SongPageAddress, yet the category and
// number still parse. An upper-case "FC" matches no category: only the song page is fetched and
// the box stays empty.
TEST_F(AnalysisTest, BlanksAreNotTrimmed) {
  site.address = " " + SongAddress("fc", "12915587");
  site.Press(&session);
  const std::vector<std::string> want = {" " + SongAddress("fc", "12915587"),
                                         MobileAddress("fc", "12915587"),
                                         HandlerAddress("fc", "12915587")};
  EXPECT_EQ(site.fetched, want);
  EXPECT_EQ(session.SongPageAddress, GbkText(want[0]));
  EXPECT_EQ(site.appended.size(), 9u);
  site.address = SongAddress("FC", "12915587");
  site.Press(&session);
  EXPECT_EQ(site.fetched.size(), 1u);  // "FC" is no category
  EXPECT_EQ(site.info, "");
}

// With no pages for 404, the singer and original-singer lines are left out. The other seven labels
// appear with empty values.
TEST_F(AnalysisTest, SecondPressStartsWithAnEmptyBox) {
  site.Press(&session);
  ASSERT_FALSE(site.info.empty());
  site.address = SongAddress("fc", "404");
  site.Check(ModeBox::kCover);
  site.Press(&session);
  EXPECT_EQ(site.log.front(), "set");
  EXPECT_EQ(site.info, GbkText("音乐编号：404\r\n音乐名称：\r\n出品：\r\n格式：\r\n大小：\r\n下载地址：\r\n"
                         "外链地址：")
                           .Str());
}

// A category with no flow fills the box with nothing. The fields taken from the address and the
// song page are rewritten, while the handler and mobile fields keep the first press's values.
TEST_F(AnalysisTest, UnknownCategoryKeepsEarlierLinkAndMobilePage) {
  site.Press(&session);
  const AnalysisSession before = session;
  site.address = "http://www." + Domain() + "/5.html";
  site.pages[site.address] = "<html>var SongName   = \"别处\";</html>";
  site.Press(&session);
  EXPECT_EQ(site.fetched, std::vector<std::string>{site.address});
  EXPECT_EQ(site.info, "");
  EXPECT_EQ(session.SongCategory, Text("www"));
  EXPECT_EQ(session.SongNumber, Text("5"));
  EXPECT_EQ(session.SongName, GbkText("别处"));
  EXPECT_EQ(session.ExternalLink, before.ExternalLink);
  EXPECT_EQ(session.HandlerResponse, before.HandlerResponse);
  EXPECT_EQ(session.MobilePageAddress, before.MobilePageAddress);
  EXPECT_EQ(session.MobilePageText, before.MobilePageText);
  // The facts follow the record: the address's and the page's are new, the set's stay,
  // so the preview still plays the earlier link as the window's record has it.
  EXPECT_EQ(session.facts.category.utf8, "www");
  EXPECT_EQ(session.facts.number.utf8, "5");
  EXPECT_EQ(session.facts.name.utf8, "别处");
  EXPECT_EQ(session.facts.externalLink.gbk, before.ExternalLink);
  EXPECT_EQ(session.facts.singer.gbk, before.facts.singer.gbk);
}

// With no box checked, the song page is still fetched and parsed, but no flow runs, so
// ExternalLink and LyricsText keep what they held.
TEST_F(AnalysisTest, NoBoxFetchesTheSongPageOnly) {
  session.ExternalLink = "kept";
  session.LyricsText = "kept too";
  for (bool& b : site.checked) b = false;
  site.Press(&session);
  EXPECT_EQ(site.fetched.size(), 1u);
  EXPECT_EQ(site.info, "");
  EXPECT_EQ(session.SongName, GbkText("青石巷"));
  EXPECT_EQ(session.ExternalLink, Text("kept"));
  EXPECT_EQ(session.LyricsText, Text("kept too"));
}

// With every page empty, the cover flow still runs. It writes bare labels and overwrites
// ExternalLink with empty text.
TEST_F(AnalysisTest, UnreachableSiteGivesBareLabels) {
  site.pages.clear();
  site.Check(ModeBox::kCover);
  session.ExternalLink = "earlier";
  site.Press(&session);
  EXPECT_EQ(site.info, GbkText("音乐编号：12915587\r\n音乐名称：\r\n出品：\r\n格式：\r\n大小：\r\n"
                         "下载地址：\r\n外链地址：")
                           .Str());
  EXPECT_EQ(session.ExternalLink, Text(""));  // a flow ran, so the link is rewritten
}

// Boxes 0 and 3 give 9 + 7 appended lines, with the flows in box order. The bz handler page is
// missing, so the last flow leaves ExternalLink empty, and the mobile page from the first flow
// stays.
TEST_F(AnalysisTest, SeveralBoxesRunEachFlowInTurn) {
  site.checked[0] = true;  // 自动识别
  site.checked[3] = true;  // 伴奏
  site.Press(&session);
  const std::vector<std::string> want = {
      SongAddress("fc", "12915587"), MobileAddress("fc", "12915587"),
      HandlerAddress("fc", "12915587"), HandlerAddress("bz", "12915587")};
  EXPECT_EQ(site.fetched, want);
  ASSERT_EQ(site.appended.size(), 9u + 7u);
  // The second flow's first line continues the first flow's external-link line.
  const std::string joined = site.info;
  const std::string seam = GbkText("外链地址：http://cdn.example/fc-link.mp3音乐编号：12915587\r\n").Str();
  EXPECT_NE(joined.find(seam), std::string::npos);
  EXPECT_EQ(site.appended.back(), GbkText("外链地址："));  // no bz handler page
  EXPECT_EQ(session.ExternalLink, Text(""));
  EXPECT_EQ(session.MobilePageText, GbkText(kCoverMobile));
}

TEST_F(AnalysisTest, CharactersOutsideGbkBecomeQuestionMarks) {
  site.pages[SongAddress("fc", "12915587")] = "var SongName   = \"星河 사랑\";";
  site.Press(&session);
  EXPECT_EQ(session.SongName, GbkText("星河 ??"));
}

}  // namespace
}  // namespace lumivo

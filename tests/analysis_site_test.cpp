// Presses of "获取" through the real transport against the demo site on loopback, and
// lumivo-cli analyze against the same site.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <algorithm>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/recipes.h"
#include "analysis_demo_site.h"
#include "http/request.h"
#include "lumivo_config.h"
#include "servers/sockets.h"
#include "text/encoding.h"
#include "text/extract.h"

namespace lumivo {
namespace {

using test_servers::DemoSite;

// Expected strings are written in UTF-8 and turned into GBK Text before they are compared with
// what the window or session holds.
Text GbkText(const std::string& utf8) { return Utf8ToGbkText(utf8); }
std::string SiteDomain() { return config::kSiteDomain; }
std::string Song(const std::string& category, const std::string& number) {
  return "http://" + category + "." + SiteDomain() + "/" + number + ".html";
}

// Window that records what AnalyzeSong writes. info keeps the whole text and lines keeps each
// appended piece. SetInfoText clears both, so lines holds only the current press's lines.
class Window : public AnalysisWindow {
 public:
  std::string address;
  // Only the box whose integer value equals checked reports itself checked, so at most one box is
  // set.
  int checked = 0;  // ModeBox index, -1 for none
  std::string info;
  std::vector<Text> lines;
  Text ReadAddress() override { return GbkText(address); }
  bool IsChecked(ModeBox box) override { return static_cast<int>(box) == checked; }
  void SetInfoText(const Text& t) override {
    info = t.Str();
    lines.clear();
  }
  void AppendInfoText(const Text& t) override {
    info += t.Str();
    lines.push_back(t);
  }
};

class DemoSiteTest : public ::testing::Test {
 protected:
  // One site serves the whole suite, and every test shares its log. That is why tests count the
  // logged requests before they press.
  static void SetUpTestSuite() { site_ = new DemoSite(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    // A site that never announced a port fails each test here instead of connecting to port 0.
    ASSERT_NE(site_->port(), 0) << "the demo site did not start";
    // Every fetch goes to the site on loopback while the address keeps its own host, so the site's
    // log can show the host each request named.
    route_.host = "127.0.0.1";
    route_.port = site_->port();
  }

  // One press; returns the addresses fetched, in order.
  std::vector<std::string> Press(const std::string& address, int box) {
    window_.address = address;
    window_.checked = box;
    std::vector<std::string> fetched;
    // The callback records each address before fetching it through route_. fetched therefore lists
    // the requests in the order AnalyzeSong makes them, failed ones included.
    AnalyzeSong(&session_, window_, [&](const Text& a) {
      fetched.push_back(a.Str());
      return FetchPageText(a, &route_);
    });
    return fetched;
  }
  // The site's log lines that came after the first `skip` ones.
  std::vector<std::string> SiteRequestsAfter(size_t skip) {
    std::vector<std::string> all = site_->Requests();
    // std::min keeps the start inside the log when skip exceeds its size, which gives an empty
    // vector instead of an iterator past the end.
    return std::vector<std::string>(all.begin() + std::min(skip, all.size()), all.end());
  }

  static DemoSite* site_;
  ConnectTo route_;
  AnalysisSession session_;
  Window window_;
};

DemoSite* DemoSiteTest::site_ = nullptr;

// Window text of an automatic press on the cover song: nine lines joined by CR LF, with no line
// end after the last.
const std::string kCoverInfo =
    "音乐编号：12915587\r\n音乐名称：青石巷（翻唱）\r\n演唱：小雨\r\n原唱：老周\r\n"
    "出品：2014-05-01\r\n格式：MP3\r\n大小：4.02MB\r\n"
    "下载地址：http://down.lumivo-cdn.example/fc/12915587.mp3?from=m\r\n"
    "外链地址：http://data.lumivo-cdn.example/fc/12915587.mp3";

TEST_F(DemoSiteTest, AutoCoverFetchesThreePagesAndWritesNineLines) {
  // Counting the log first means the comparison below sees only this press's requests.
  const size_t before = site_->Requests().size();
  const std::vector<std::string> fetched = Press(Song("fc", "12915587"), 0);
  const std::vector<std::string> want = {
      Song("fc", "12915587"),
      std::string("http://") + config::kMobileHost + "/detail/fc-12915587-1.html",
      std::string("http://") + config::kHandlerHost +
          "/HandlerMP3.ashx?SongType=fc&SongID=12915587"};
  EXPECT_EQ(fetched, want);
  // The site saw them in that order, under their own host names.
  const std::vector<std::string> seen = {
      "GET fc." + SiteDomain() + "/12915587.html 200",
      std::string("GET ") + config::kMobileHost + "/detail/fc-12915587-1.html 200",
      std::string("GET ") + config::kHandlerHost +
          "/HandlerMP3.ashx?SongType=fc&SongID=12915587 200"};
  EXPECT_EQ(SiteRequestsAfter(before), seen);
  // Nine lines: eight recipe rows, then the external-link line that comes last.
  EXPECT_EQ(window_.lines.size(), 9u);
  EXPECT_EQ(window_.info, GbkText(kCoverInfo).Str());
  EXPECT_EQ(session_.SongName, GbkText("青石巷（翻唱）"));
}

TEST_F(DemoSiteTest, OriginalBoxDecidesSetAndSongType) {
  // Box 1 is the manual original set. It makes two fetches, the second asking the handler for
  // SongType=yc although the address is an fc page.
  const std::vector<std::string> fetched = Press(Song("fc", "12915587"), 1);
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_EQ(fetched[1], std::string("http://") + config::kHandlerHost +
                            "/HandlerMP3.ashx?SongType=yc&SongID=12915587");
  // Twelve lines: the manual original set's eleven rows and the link line, which is empty here.
  EXPECT_EQ(window_.lines.size(), 12u);
  EXPECT_EQ(window_.info,
            GbkText("音乐编号：12915587\r\n音乐名称：青石巷（翻唱）\r\n演唱：小雨\r\n作词：\r\n"
              "作曲：\r\n编曲：\r\n混缩：\r\n出品：2014-05-01\r\n格式：MP3\r\n大小：4.02MB\r\n"
              "下载地址：http://mp3.lumivo-cdn.example/fc/12915587.mp3\r\n外链地址：")
                .Str());
}

TEST_F(DemoSiteTest, OriginalSongInBothOriginalSets) {
  Press(Song("yc", "10010001"), 0);
  EXPECT_EQ(window_.info,
            GbkText("音乐编号：10010001\r\n音乐名称：月光下的小镇\r\n演唱：林小雨\r\n作词：陈默\r\n"
              "作曲：林小雨\r\n出品：2013-08-17\r\n格式：MP3\r\n大小：5.21MB\r\n"
              "下载地址：http://down.lumivo-cdn.example/yc/10010001.mp3?from=m\r\n"
              "外链地址：http://data.lumivo-cdn.example/yc/10010001.mp3")
                .Str());
  // The same song with box 1. Its set adds arranger and mixer rows whose cut ends inside a link,
  // so the markup stays in the value.
  Press(Song("yc", "10010001"), 1);
  // Arranger and mixer stand in a link on the page; the value is taken as it stands.
  EXPECT_EQ(window_.info,
            GbkText("音乐编号：10010001\r\n音乐名称：月光下的小镇\r\n演唱：林小雨\r\n作词：陈默\r\n"
              "作曲：林小雨\r\n编曲：周远\">周远</a>\r\n混缩：吴桐\">吴桐</a>\r\n"
              "出品：2013-08-17\r\n格式：MP3\r\n大小：5.21MB\r\n"
              "下载地址：http://mp3.lumivo-cdn.example/yc/10010001.mp3\r\n"
              "外链地址：http://data.lumivo-cdn.example/yc/10010001.mp3")
                .Str());
}

TEST_F(DemoSiteTest, AccompanimentInAutoAndManualMode) {
  Press(Song("bz", "20020001"), 0);
  EXPECT_EQ(window_.info,
            GbkText("音乐编号：20020001\r\n音乐名称：青石巷 伴奏\r\n原唱：老周\r\n出品：2014-04-28\r\n"
              "格式：MP3\r\n大小：4.10MB\r\n"
              "下载地址：http://down.lumivo-cdn.example/bz/20020001.mp3?from=m\r\n"
              "外链地址：http://data.lumivo-cdn.example/bz/20020001.mp3")
                .Str());
  // Box 3 is the manual accompaniment set. It shows one row fewer than the automatic press and
  // gives the download address without the query.
  Press(Song("bz", "20020001"), 3);
  EXPECT_EQ(window_.info,
            GbkText("音乐编号：20020001\r\n音乐名称：青石巷 伴奏\r\n出品：2014-04-28\r\n"
              "格式：MP3\r\n大小：4.10MB\r\n"
              "下载地址：http://mp3.lumivo-cdn.example/bz/20020001.mp3\r\n"
              "外链地址：http://data.lumivo-cdn.example/bz/20020001.mp3")
                .Str());
}

TEST_F(DemoSiteTest, HashesNeverReachTheSite) {
  const size_t before = site_->Requests().size();
  // '#' sits at the start, inside the number, inside the extension and at the end. The press must
  // still make all three requests and find the cover song.
  const std::vector<std::string> fetched =
      Press("#http://fc." + SiteDomain() + "/1291#5587.ht#ml#", 0);
  ASSERT_EQ(fetched.size(), 3u);
  for (const std::string& line : SiteRequestsAfter(before)) {
    EXPECT_EQ(line.find('#'), std::string::npos) << line;
  }
  EXPECT_EQ(window_.info, GbkText(kCoverInfo).Str());
}

TEST_F(DemoSiteTest, SecondPressLeavesNothingOfTheFirst) {
  Press(Song("fc", "12915587"), 0);
  ASSERT_EQ(window_.lines.size(), 9u);
  // With box -1 no mode is checked, and info must end empty, so nothing of the first press's nine
  // lines may remain.
  Press(Song("fc", "12915587"), -1);
  EXPECT_EQ(window_.info, "");
}

TEST_F(DemoSiteTest, ClosedPortGivesBareLabels) {
  // Every fetch fails to connect. The box still shows box 2's labels, with only the number filled
  // in.
  route_.port = 1;  // nothing listens there
  Press(Song("fc", "12915587"), 2);
  EXPECT_EQ(window_.info, GbkText("音乐编号：12915587\r\n音乐名称：\r\n出品：\r\n格式：\r\n大小：\r\n"
                            "下载地址：\r\n外链地址：")
                              .Str());
}

TEST_F(DemoSiteTest, UnknownCategoryKeepsLinkAndMobilePage) {
  // This press leaves an external link and a mobile page in the session, which the www press below
  // must not overwrite.
  Press(Song("fc", "12915587"), 0);
  const Text link = session_.ExternalLink;
  const Text mobile = session_.MobilePageText;
  ASSERT_NE(link, Text(""));
  // The www address names no category, so only its page is fetched and the box stays empty.
  const std::vector<std::string> fetched = Press("http://www." + SiteDomain() + "/12915587.html", 0);
  EXPECT_EQ(fetched.size(), 1u);
  EXPECT_EQ(window_.info, "");
  EXPECT_EQ(session_.SongPageText, GbkText("404 Not Found\n"));  // searched like any page
  EXPECT_EQ(session_.ExternalLink, link);
  EXPECT_EQ(session_.MobilePageText, mobile);
}

TEST_F(DemoSiteTest, DemoPagesCarryTheHardCases) {
  Press(Song("yc", "10010003"), 0);
  // Each character without a GBK form becomes one '?', two here.
  EXPECT_EQ(session_.SongName, GbkText("星河 ??"));  // 사랑 has no GBK form

  Press(Song("fc", "12915588"), 0);
  EXPECT_EQ(window_.lines.back(), GbkText("外链地址："));  // the handler gives no link
  EXPECT_EQ(session_.ExternalLink, Text(""));

  Press(Song("yc", "10010001"), 0);
  // Left and right cuts around the lyrics block of the mobile page. This song's lyrics must keep
  // three spellings of the line break as written.
  const Text lyricsLeft = GbkText("歌词</span>\r\n\t\t</div>\r\n\t\t<p class=\"info_txt\">\r");
  const Text lyricsRight = GbkText("        \t</p>\r\n\t\t<div class=\"m_part\">\r");
  const std::string lyrics =
      ExtractBetween(session_.MobilePageText, lyricsLeft, lyricsRight, 0, false).Str();
  EXPECT_NE(lyrics.find("<br/>"), std::string::npos);
  EXPECT_NE(lyrics.find("<BR/>"), std::string::npos);
  EXPECT_NE(lyrics.find("<br />"), std::string::npos);

  // This accompaniment's mobile page has nothing between the lyrics cuts, so ExtractBetween gives
  // empty Text.
  Press(Song("bz", "20020002"), 0);
  EXPECT_EQ(window_.lines.size(), 8u);
  EXPECT_EQ(ExtractBetween(session_.MobilePageText, lyricsLeft, lyricsRight, 0, false),
            Text(""));
}

// The facts and the box come from the same cuts: each row's line is its label and its
// fact, the page-written form converts to the box's bytes, and a fact the set has no row
// for is empty rather than left from the song before.
TEST_F(DemoSiteTest, FactsAreTheBoxsValuesForEverySongAndMode) {
  // Seven songs over three categories, each pressed with boxes 0 to 3: 28 presses in all.
  const std::pair<const char*, const char*> songs[] = {
      {"yc", "10010001"}, {"yc", "10010002"}, {"yc", "10010003"}, {"fc", "12915587"},
      {"fc", "12915588"}, {"bz", "20020001"}, {"bz", "20020002"}};
  const RecipeSet manual[] = {RecipeSet::kManualOriginal, RecipeSet::kManualCover,
                              RecipeSet::kManualAccompaniment};
  for (const auto& [category, number] : songs) {
    for (int box = 0; box < 4; ++box) {
      SCOPED_TRACE(std::string(category) + "/" + number + " box " + std::to_string(box));
      Press(Song(category, number), box);
      // Boxes 1 to 3 map to the manual sets in order. Box 0 starts from kAutoOriginal and switches
      // to the automatic set whose category code equals the song's, so fc with box 0 checks the
      // automatic set coded "fc" if there is one.
      RecipeSet set = box > 0 ? manual[box - 1] : RecipeSet::kAutoOriginal;
      for (const RecipeSet automatic : kAutomaticRecipeSets) {
        if (box == 0 && std::string(RecipeCategoryCode(automatic)) == category) set = automatic;
      }
      const SongFacts& facts = session_.facts;
      const std::span<const FieldRecipe> rows = RecipeRows(set);
      // The window must hold one line per row of the chosen set plus the link line.
      ASSERT_EQ(window_.lines.size(), rows.size() + 1);
      // written starts with the facts that are filled whatever the rows are: category, number,
      // name and link. It gains each row's fact and, for a set that uses the mobile page, the two
      // lyrics facts. Any other fact must be empty after the press.
      std::vector<Fact SongFacts::*> written = {&SongFacts::category, &SongFacts::number,
                                                &SongFacts::name, &SongFacts::externalLink};
      for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(window_.lines[i], RecipeLine(rows[i], (facts.*rows[i].fact).gbk));
        written.push_back(rows[i].fact);
      }
      EXPECT_EQ(window_.lines.back(),
                ConcatText({ExternalLinkLabel(), facts.externalLink.gbk}));
      EXPECT_EQ(facts.category.utf8, category);
      // The lyrics markup comes from the mobile page only when the set uses that page, and
      // otherwise must be empty Text.
      EXPECT_EQ(facts.lyricsMarkup.gbk,
                RecipeUsesMobilePage(set) ? ExtractLyrics(session_.MobilePageText) : Text());
      if (RecipeUsesMobilePage(set)) {
        written.push_back(&SongFacts::lyricsMarkup);
        written.push_back(&SongFacts::lyricsText);
      }
      for (const SongFactField& field : kSongFactFields) {
        SCOPED_TRACE(field.name);
        const Fact& fact = facts.*field.member;
        // For every fact, even an empty one, the GBK form must equal the UTF-8 form converted.
        EXPECT_EQ(Utf8ToGbkText(fact.utf8), fact.gbk);
        if (std::find(written.begin(), written.end(), field.member) == written.end()) {
          EXPECT_EQ(fact.utf8, "");
        }
      }
    }
  }
  // What GBK lacks is in the page-written form only.
  Press(Song("yc", "10010003"), 0);
  EXPECT_EQ(session_.facts.name.utf8, "星河 사랑");
  EXPECT_EQ(session_.facts.name.gbk, GbkText("星河 ??"));
  EXPECT_NE(session_.facts.lyricsMarkup.utf8.find("사랑"), std::string::npos);
}

#ifdef LUMIVO_CLI
// Runs lumivo-cli analyze through the shell, so arguments may carry redirections such as 2>&1 or <
// file.
std::string Cli(const std::string& arguments, int* status) {
  return test_servers::RunProgram(LUMIVO_CLI, "analyze " + arguments, status);
}

TEST_F(DemoSiteTest, CliJsonReportsEachPress) {
  int status = -1;
  const std::string route = "--connect-to 127.0.0.1:" + std::to_string(site_->port());
  const std::string out = Cli("--json " + route + " " + Song("fc", "12915587") +
                                  " http://www." + SiteDomain() + "/1.html",
                              &status);
  EXPECT_EQ(status, 1);  // the second address's page answers 404
  std::istringstream in(out);
  std::string line;
  std::vector<nlohmann::json> presses;
  while (std::getline(in, line)) presses.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0]["info"], kCoverInfo);
  EXPECT_EQ(presses[0]["lines"].size(), 9u);
  EXPECT_EQ(presses[0]["requests"].size(), 3u);
  EXPECT_EQ(presses[0]["statuses"], nlohmann::json::array({200, 200, 200}));
  EXPECT_EQ(presses[0]["errors"], nlohmann::json::array());
  EXPECT_EQ(presses[0]["session"]["SongName"], "青石巷（翻唱）");
  // A JSON session object holds eleven fields.
  EXPECT_EQ(presses[0]["session"].size(), 11u);
  // The second press finds no category: the box is empty, link and mobile page stay.
  EXPECT_EQ(presses[1]["info"], "");
  EXPECT_EQ(presses[1]["requests"], nlohmann::json::array({"http://www." + SiteDomain() + "/1.html"}));
  EXPECT_EQ(presses[1]["statuses"], nlohmann::json::array({404}));
  EXPECT_EQ(presses[1]["errors"],
            nlohmann::json::parse(R"([{"address": "http://www.)" + SiteDomain() +
                                  R"(/1.html", "step": "status",
                                     "message": "the server answered 404"}])"));
  // The error page is searched like any other, as the window does.
  EXPECT_EQ(presses[1]["session"]["SongPageText"], "404 Not Found\n");
  EXPECT_EQ(presses[1]["session"]["ExternalLink"],
            "http://data.lumivo-cdn.example/fc/12915587.mp3");
  // The mobile page of the first press is carried over unchanged into the second.
  EXPECT_EQ(presses[1]["session"]["MobilePageText"], presses[0]["session"]["MobilePageText"]);
  EXPECT_EQ(presses[1]["session"]["SongNumber"], "1");
}

TEST_F(DemoSiteTest, CliNamesFailedRequestsAndExitsWithOne) {
  // Every request to this route fails at connect, so each status is 0 and each request gets one
  // error.
  const std::string route =
      "--connect-to 127.0.0.1:" + std::to_string(test_servers::ClosedLoopbackPort());
  int status = -1;
  const std::string json = Cli("--json " + route + " " + Song("yc", "10010001"), &status);
  EXPECT_EQ(status, 1);
  const nlohmann::json press = nlohmann::json::parse(json);
  // The box is as the window shows it: the labels with empty values.
  EXPECT_EQ(press["lines"].size(), 10u);
  EXPECT_EQ(press["statuses"], nlohmann::json::array({0, 0, 0}));
  ASSERT_EQ(press["errors"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(press["errors"][i]["address"], press["requests"][i]);
    EXPECT_EQ(press["errors"][i]["step"], "connect");
    EXPECT_EQ(press["errors"][i]["message"].get<std::string>().rfind("cannot connect: ", 0), 0u);
  }
  // Plain output: the box on standard output, one line per failed request after it.
  const std::string both = Cli(route + " " + Song("yc", "10010001") + " 2>&1", &status);
  EXPECT_EQ(status, 1);
  const size_t errors = both.find("lumivo-cli: ");
  ASSERT_NE(errors, std::string::npos);
  EXPECT_NE(both.substr(0, errors).find("音乐编号：10010001"), std::string::npos);
  size_t lines = 0;
  // Counts each occurrence of the prefix, starting from the first one.
  for (size_t at = errors; at != std::string::npos; at = both.find("lumivo-cli: ", at + 1)) ++lines;
  EXPECT_EQ(lines, 3u);
}

// An answer of 400 or above is a failed request, named in one line; its body still
// enters the record, as the window's does.
TEST_F(DemoSiteTest, CliA404SongPageFailsBesideItsBody) {
  int status = -1;
  const std::string route = "--connect-to 127.0.0.1:" + std::to_string(site_->port());
  const std::string address = Song("yc", "99999999");
  std::string both = Cli("--mode none " + route + " " + address + " 2>&1", &status);
  EXPECT_EQ(status, 1);
  // Standard error ends its lines as the system does (CR LF on Windows).
  for (size_t cr = both.find("\r\n"); cr != std::string::npos; cr = both.find("\r\n", cr)) {
    both.erase(cr, 1);
  }
  // With --mode none the box is empty. The output is that box's line end, then the one error line.
  EXPECT_EQ(both, "\nlumivo-cli: " + address + ": the server answered 404\n");
  const nlohmann::json press =
      nlohmann::json::parse(Cli("--json --mode none " + route + " " + address, &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(press["session"]["SongPageText"], "404 Not Found\n");
  EXPECT_EQ(press["errors"].size(), 1u);
}

TEST_F(DemoSiteTest, CliPlainAndRawOutput) {
  int status = -1;
  const std::string route = "--connect-to 127.0.0.1:" + std::to_string(site_->port());
  const std::string address = Song("bz", "20020001");
  // Plain output is UTF-8 with LF line ends, one box per address, the boxes separated by an empty
  // line.
  const std::string plain = Cli("--mode cover " + route + " " + address + " " + address, &status);
  EXPECT_EQ(status, 1);  // the site has no cover handler page for it
  const std::string one =
      "音乐编号：20020001\n音乐名称：青石巷 伴奏\n出品：2014-04-28\n格式：MP3\n大小：4.10MB\n"
      "下载地址：http://mp3.lumivo-cdn.example/bz/20020001.mp3\n外链地址：\n";
  EXPECT_EQ(plain, one + "\n" + one);  // no fc handler page for a bz song

  // --raw writes the box as the window holds it: GBK bytes, CR LF between lines, no final line
  // end.
  const std::string raw = Cli("--raw --mode accompaniment " + route + " " + address, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(raw, GbkText("音乐编号：20020001\r\n音乐名称：青石巷 伴奏\r\n出品：2014-04-28\r\n"
                   "格式：MP3\r\n大小：4.10MB\r\n"
                   "下载地址：http://mp3.lumivo-cdn.example/bz/20020001.mp3\r\n"
                   "外链地址：http://data.lumivo-cdn.example/bz/20020001.mp3")
                     .Str());
}

TEST_F(DemoSiteTest, CliReadsAddressesFromStandardInput) {
  const std::string file = "addresses_" + std::to_string(site_->port()) + ".txt";
  {
    std::ofstream out(file, std::ios::binary);
    // One address ends with CR LF and the other with LF. Both must be read as addresses, in order.
    out << Song("bz", "20020001") << "\r\n" << Song("fc", "12915587") << "\n";
  }
  int status = -1;
  const std::string route = "--connect-to 127.0.0.1:" + std::to_string(site_->port());
  // "-" makes the CLI read addresses from standard input, here the file through the shell's
  // redirection.
  const std::string out = Cli("--json " + route + " - < " + file, &status);
  std::remove(file.c_str());
  EXPECT_EQ(status, 0);
  std::istringstream in(out);
  std::string line;
  std::vector<std::string> numbers;
  while (std::getline(in, line)) {
    numbers.push_back(nlohmann::json::parse(line)["session"]["SongNumber"]);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"20020001", "12915587"}));
}

TEST_F(DemoSiteTest, CliUsageErrorsSayOneLine) {
  // An unknown mode, a route without a port, a port above 65535, two output formats at once, and
  // no arguments at all.
  const std::string cases[] = {"--mode sideways x", "--connect-to nohost x",
                               "--connect-to 127.0.0.1:99999 x", "--raw --json x", ""};
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments);
    int status = -1;
    const std::string out = Cli(arguments + " 2>&1", &status);
    EXPECT_EQ(status, 2);
    ASSERT_FALSE(out.empty());
    // The only newline must be the last byte, so each message is exactly one line.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  }
}
#endif

}  // namespace
}  // namespace lumivo

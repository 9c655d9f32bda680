// The recipe tables and the address rules, checked against the site's page forms.
#include "analysis/recipes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumivo_config.h"
#include "text/encoding.h"

namespace lumivo {
namespace {

// Lets expectations be written as readable UTF-8 and compared with the tables' GBK bytes.
Text GbkText(const std::string& utf8) { return Utf8ToGbkText(utf8); }

// Returned as std::string so the domain can be joined with literals by "+".
std::string Domain() { return config::kSiteDomain; }

// The rows as the site's pages need them, written in UTF-8 and converted at run time,
// independently of the compile-time literals the tables use.
struct Row {
  const char* label;
  RecipeSource source;
  std::string left;
  std::string right;
};

// One-letter aliases keep each row of the expected tables on one line.
constexpr RecipeSource A = RecipeSource::kSongPageAddress;
constexpr RecipeSource S = RecipeSource::kSongPageText;
constexpr RecipeSource M = RecipeSource::kMobilePageText;

std::vector<Row> ExpectedRows(RecipeSet set) {
  const Row number{"音乐编号：", A, "." + Domain() + "/", ".html"};
  const Row name{"音乐名称：", S, "var SongName   = \"", "\";"};
  const Row time{"出品：", S, "var StaticTime = \"", "\";"};
  const Row download{"下载地址：", M, "$(\"#download\").attr(\"href\",\"", "\");"};
  const Row file{"下载地址：", S, "file: \"", "\","};
  // The cell ends with a carriage return that no line feed follows; CellEndNeedsTheCarriageReturn
  // shows that a page ending in a bare line feed leaves the value empty.
  const std::string cell = "</span></td>\r";
  switch (set) {
    case RecipeSet::kAutoOriginal:
      return {number,
              name,
              {"演唱：", M, "演唱&nbsp;:&nbsp;", cell},
              {"作词：", M, "作词&nbsp;:&nbsp;", cell},
              {"作曲：", M, "作曲&nbsp;:&nbsp;", cell},
              time,
              {"格式：", S, "格式：", "&#"},
              {"大小：", S, "大小：", "\">"},
              download};
    case RecipeSet::kAutoCover:
      return {number,
              name,
              {"演唱：", M, "演唱&nbsp;:&nbsp;", cell},
              {"原唱：", M, "原唱&nbsp;:&nbsp;", cell},
              time,
              {"格式：", S, "\" title=\"格式：", "&#10;"},
              {"大小：", S, "&#10;大小：", "\">"},
              download};
    case RecipeSet::kAutoAccompaniment:
      return {number,
              name,
              {"原唱：", M, "原唱&nbsp;:&nbsp;", cell},
              time,
              {"格式：", S, "\" title=\"格式：", "&#10;"},
              {"大小：", S, "&#10;大小：", "\">"},
              download};
    case RecipeSet::kManualOriginal:
      return {number,
              name,
              {"演唱：", S, "演唱&nbsp;:&nbsp;", cell},
              {"作词：", S, "作词&nbsp;:&nbsp;", cell},
              {"作曲：", S, "作曲&nbsp;:&nbsp;", cell},
              {"编曲：", S, "&kind=5\" title=\"", cell},
              {"混缩：", S, "&kind=6\" title=\"", cell},
              time,
              {"格式：", S, "格式：", "&#"},
              {"大小：", S, "大小：", "\">"},
              file};
    // Both Manual Cover and Manual Accompaniment expect the same six rows.
    case RecipeSet::kManualCover:
    case RecipeSet::kManualAccompaniment:
      return {number,
              name,
              time,
              {"格式：", S, "格式：</em>", "<br />"},
              {"大小：", S, "大小：</em>", "<br />"},
              file};
  }
  return {};
}

// lines is always one more than the set's row count (for example, 9 rows against 10 for
// AutoOriginal); EmptyPagesGiveBareLabels shows the extra last line is the external link.
struct SetCase {
  RecipeSet set;
  const char* name;
  const char* code;
  bool mobile;
  int lines;
};
const SetCase kSets[] = {
    {RecipeSet::kAutoOriginal, "AutoOriginal", "yc", true, 10},
    {RecipeSet::kAutoCover, "AutoCover", "fc", true, 9},
    {RecipeSet::kAutoAccompaniment, "AutoAccompaniment", "bz", true, 8},
    {RecipeSet::kManualOriginal, "ManualOriginal", "yc", false, 12},
    {RecipeSet::kManualCover, "ManualCover", "fc", false, 7},
    {RecipeSet::kManualAccompaniment, "ManualAccompaniment", "bz", false, 7},
};

TEST(RecipesTest, TablesAreByteExact) {
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(RecipeCategoryCode(c.set), c.code);
    EXPECT_EQ(RecipeUsesMobilePage(c.set), c.mobile);
    EXPECT_EQ(InfoLineCount(c.set), c.lines);
    const std::vector<Row> want = ExpectedRows(c.set);
    const auto rows = RecipeRows(c.set);
    // ASSERT stops the set before the loop could index past the shorter list.
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // The trace uses one-based row numbers, the same numbering BuildInfoLine takes.
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(Text(rows[i].label), GbkText(want[i].label));
      EXPECT_EQ(rows[i].source, want[i].source);
      EXPECT_EQ(Text(rows[i].left), GbkText(want[i].left));
      EXPECT_EQ(Text(rows[i].right), GbkText(want[i].right));
    }
  }
}

TEST(RecipesTest, LiteralBytesSpotCheck) {
  // 音乐编号： and the carriage return that no line feed follows.
  EXPECT_EQ(std::string(RecipeRows(RecipeSet::kAutoCover)[0].label),
            "\xD2\xF4\xC0\xD6\xB1\xE0\xBA\xC5\xA3\xBA");
  // Row 3 of AutoCover is the singer cell, checked as raw bytes without any conversion.
  EXPECT_EQ(std::string(RecipeRows(RecipeSet::kAutoCover)[2].right), "</span></td>\r");
  EXPECT_EQ(std::string(ExternalLinkLabel()), "\xCD\xE2\xC1\xB4\xB5\xD8\xD6\xB7\xA3\xBA");
}

TEST(RecipesTest, AddressRules) {
  const Text address = GbkText("http://fc." + Domain() + "/12915587.html");
  EXPECT_EQ(ExtractSongCategory(address), Text("fc"));
  EXPECT_EQ(ExtractSongNumber(address), Text("12915587"));
  EXPECT_EQ(BuildMobilePageAddress("fc", "12915587"),
            GbkText(std::string("http://") + config::kMobileHost + "/detail/fc-12915587-1.html"));
  EXPECT_EQ(BuildHandlerAddress("fc", "12915587"),
            GbkText(std::string("http://") + config::kHandlerHost +
              "/HandlerMP3.ashx?SongType=fc&SongID=12915587"));
}

TEST(RecipesTest, CategoryIsEmptyForOtherAddressForms) {
  const std::string cases[] = {
      "https://fc." + Domain() + "/1.html",
      "HTTP://fc." + Domain() + "/1.html",
      "http://fc.other.example/1.html",
      "fc." + Domain() + "/1.html",
      "",
  };
  for (const std::string& a : cases) {
    SCOPED_TRACE(a);
    EXPECT_EQ(ExtractSongCategory(GbkText(a)), Text(""));
  }
  // Any text between the scheme and the domain counts; the procedure then picks no set.
  EXPECT_EQ(ExtractSongCategory(GbkText("http://YC." + Domain() + "/1.html")), Text("YC"));
}

// An empty number still yields both addresses: the mobile one gets a doubled dash, "bz--1".
TEST(RecipesTest, EmptyNumberStillBuildsBothAddresses) {
  EXPECT_EQ(BuildMobilePageAddress("bz", ""),
            GbkText(std::string("http://") + config::kMobileHost + "/detail/bz--1.html"));
  EXPECT_EQ(BuildHandlerAddress("bz", Text()),
            GbkText(std::string("http://") + config::kHandlerHost + "/HandlerMP3.ashx?SongType=bz&SongID="));
}

// The left delimiter has exactly three spaces before "=", so a single space finds nothing.
TEST(RecipesTest, SongNameNeedsThreeBlanksBeforeEquals) {
  EXPECT_EQ(ExtractSongName(GbkText("x\r\n    var SongName   = \"晴天\";\r\n")), GbkText("晴天"));
  EXPECT_EQ(ExtractSongName(GbkText("var SongName = \"晴天\";")), Text(""));
}

// The link is taken only when its closing quote is followed by a space; "/" or a tab after the
// quote leaves it empty.
TEST(RecipesTest, ExternalLink) {
  struct Case {
    const char* response;
    const char* want;
  };
  const Case cases[] = {
      {"<song addres=\"http://a.example/1.mp3\" name=\"x\"/>", "http://a.example/1.mp3"},
      {"<song name=\"x\"/>", ""},
      {"<song addres=\"http://a.example/1.mp3\"/>", ""},  // no blank after the quote
      {"<song addres=\"http://a.example/1.mp3\"\tx/>", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    EXPECT_EQ(ExtractExternalLink(c.response), Text(c.want));
  }
}

// With no page text, each row gives its bare label plus CR LF; the number still comes from the
// address, and the external link line has no line ending.
TEST(RecipesTest, EmptyPagesGiveBareLabels) {
  AnalysisSession session;
  session.SongPageAddress = GbkText("http://fc." + Domain() + "/12915587.html");
  session.ExternalLink = "http://a.example/1.mp3";
  const TextArray lines = BuildInfoLines(RecipeSet::kManualCover, session);
  const char* want[] = {"音乐编号：12915587\r\n", "音乐名称：\r\n", "出品：\r\n", "格式：\r\n",
                        "大小：\r\n", "下载地址：\r\n", "外链地址：http://a.example/1.mp3"};
  ASSERT_EQ(TextArraySize(lines), 7);
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TextArrayAt(lines, i), GbkText(want[i - 1]));
  }
}

// A song page and mobile page that carry every delimiter, in UTF-8 as the site sends them.
const char kSongPage[] =
    "<script>\r\n    var SongName   = \"月光 &amp; 海\";\r\n"
    "    var StaticTime = \"2013-08-17\";\r\n</script>\r\n"
    "<a class=\"down\" href=\"/d/1\" title=\"格式：MP3&#10;大小：5.21MB\">下载</a>\r\n"
    "<tr><td><span>演唱&nbsp;:&nbsp;甲</span></td>\r"
    "<td><span>作词&nbsp;:&nbsp;乙</span></td>\r"
    "<td><span>作曲&nbsp;:&nbsp;丙</span></td>\r"
    "<td><span>编曲&nbsp;:&nbsp;<a href=\"/m?k=1&kind=5\" title=\"丁</span></td>\r"
    "<td><span>混缩&nbsp;:&nbsp;<a href=\"/m?k=1&kind=6\" title=\"戊</span></td>\r\n"
    "<p><em>格式：</em>MP3<br /><em>大小：</em>5.21MB<br /></p>\r\n"
    "player.setup({ file: \"http://cdn.example/1.mp3\", width: 300 });\r\n";
// This page carries the original-singer cell, which the song page lacks, and a download link
// (m1.mp3) that differs from the player file, so Auto and Manual results can be told apart.
const char kMobilePage[] =
    "<td><span>演唱&nbsp;:&nbsp;甲</span></td>\r"
    "<td><span>作词&nbsp;:&nbsp;乙</span></td>\r"
    "<td><span>作曲&nbsp;:&nbsp;丙</span></td>\r"
    "<td><span>原唱&nbsp;:&nbsp;己</span></td>\r\n"
    "$(\"#download\").attr(\"href\",\"http://cdn.example/m1.mp3\");\r\n";

// ManualAccompaniment is left out because its rows match ManualCover's. For the format cell,
// AutoOriginal's "格式：" first matches inside the link title and stops at "&#", giving MP3; the
// Manual sets' "格式：</em>" skips that match and reads the paragraph instead. "&amp;" stays as it
// is, because values are copied without decoding entities.
TEST(RecipesTest, LinesOfEverySetOnFullPages) {
  AnalysisSession session;
  session.SongPageAddress = GbkText("http://yc." + Domain() + "/77.html");
  session.SongPageText = GbkText(kSongPage);
  session.MobilePageText = GbkText(kMobilePage);
  session.ExternalLink = "http://a.example/77.mp3";
  struct Case {
    RecipeSet set;
    std::string want;
  };
  const std::string head = "音乐编号：77\r\n音乐名称：月光 &amp; 海\r\n";
  const std::string tail = "外链地址：http://a.example/77.mp3";
  const Case cases[] = {
      {RecipeSet::kAutoOriginal, head +
                                     "演唱：甲\r\n作词：乙\r\n作曲：丙\r\n出品：2013-08-17\r\n"
                                     "格式：MP3\r\n大小：5.21MB\r\n"
                                     "下载地址：http://cdn.example/m1.mp3\r\n" + tail},
      {RecipeSet::kAutoCover, head +
                                  "演唱：甲\r\n原唱：己\r\n出品：2013-08-17\r\n"
                                  "格式：MP3\r\n大小：5.21MB\r\n"
                                  "下载地址：http://cdn.example/m1.mp3\r\n" + tail},
      {RecipeSet::kAutoAccompaniment, head +
                                          "原唱：己\r\n出品：2013-08-17\r\n"
                                          "格式：MP3\r\n大小：5.21MB\r\n"
                                          "下载地址：http://cdn.example/m1.mp3\r\n" + tail},
      {RecipeSet::kManualOriginal, head +
                                       "演唱：甲\r\n作词：乙\r\n作曲：丙\r\n编曲：丁\r\n混缩：戊\r\n"
                                       "出品：2013-08-17\r\n格式：MP3\r\n大小：5.21MB\r\n"
                                       "下载地址：http://cdn.example/1.mp3\r\n" + tail},
      {RecipeSet::kManualCover, head +
                                    "出品：2013-08-17\r\n格式：MP3\r\n大小：5.21MB\r\n"
                                    "下载地址：http://cdn.example/1.mp3\r\n" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.set));
    const TextArray lines = BuildInfoLines(c.set, session);
    std::string joined;
    for (int i = 1; i <= TextArraySize(lines); ++i) {
      const Text line = TextArrayAt(lines, i);
      // Every line but the last ends with CR LF; the last has no line ending.
      if (i < TextArraySize(lines)) {
        EXPECT_EQ(TextRight(line, 2), Text("\r\n")) << i;
        // Searches the line minus its ending for CR LF, so no value may spill over several lines.
        EXPECT_EQ(FindText(TextLeft(line, TextLength(line) - 2), "\r\n", 1, false), -1) << i;
      }
      joined += line.Str();
    }
    EXPECT_EQ(joined, GbkText(c.want).Str());
  }
}

TEST(RecipesTest, CellEndNeedsTheCarriageReturn) {
  AnalysisSession session;
  session.MobilePageText = GbkText("<td><span>演唱&nbsp;:&nbsp;甲</span></td>\n");
  EXPECT_EQ(BuildInfoLine(RecipeSet::kAutoCover, 3, session), GbkText("演唱：\r\n"));
  EXPECT_EQ(BuildInfoLine(RecipeSet::kAutoCover, 0, session), Text(""));
  EXPECT_EQ(BuildInfoLine(RecipeSet::kAutoCover, 10, session), Text(""));
}

}  // namespace
}  // namespace lumivo

/*
 * Holds the recipe tables for each set and the delimiters they share, and turns them into lines,
 * facts and request addresses. Each public lookup finds its set's entry in kRecipeSets, a row's
 * source picks the GBK session field to search, and ExtractBetween cuts between the row's left and
 * right delimiters from position 0, with exact case. The UTF-8 twins convert the same GBK
 * delimiters and cut the text as it arrived, so a line and its fact come from one row. The mobile
 * and handler addresses are joined from the configured hosts, the category code and the song
 * number.
 */
#include "analysis/recipes.h"

#include "lumivo_config.h"
#include "text/encoding.h"
#include "text/extract.h"
#include "text/gbk_literal.h"
#include "text/joined_text.h"

namespace lumivo {

using namespace literals;

namespace {

// The delimiters that hold the site's domain.
constexpr const char* kDot = ".";
constexpr const char* kSlash = "/";
constexpr const char* kDotDomain = JoinedText<&kDot, &config::kSiteDomain>;

constexpr const char* kNumberLeft = JoinedText<&kDot, &config::kSiteDomain, &kSlash>;
constexpr const char* kNumberRight = ".html";
// The three blanks before "=" are part of the delimiter; the cut matches byte for byte, so other
// spacing yields an empty name.
constexpr const char* kNameLeft = "var SongName   = \"";
constexpr const char* kNameRight = "\";";
constexpr const char* kTimeLeft = "var StaticTime = \"";
constexpr const char* kTimeRight = "\";";
// Ends with a carriage return that no line feed follows.
constexpr const char* kCellEnd = "</span></td>\r";
// Cuts the href that the mobile page's script sets, ending at the closing quote, parenthesis and
// semicolon; used only by the auto sets.
constexpr const char* kDownloadLeft = "$(\"#download\").attr(\"href\",\"";
constexpr const char* kDownloadRight = "\");";
// The song page's player entry; the manual sets take the download address from it.
constexpr const char* kPlayerFileLeft = "file: \"";
constexpr const char* kPlayerFileRight = "\",";
// The handler's answer: a blank follows the closing quote.
constexpr const char* kLinkLeft = "addres=\"";
constexpr const char* kLinkRight = "\" ";
// The mobile page's own markup: two tabs before each tag, a lone carriage return at the
// end of each delimiter.
constexpr const char* kLyricsLeft = "歌词</span>\r\n\t\t</div>\r\n\t\t<p class=\"info_txt\">\r"_gbk;
// Pure ASCII, so unlike kLyricsLeft it needs no GBK conversion; the eight blanks and the tab must
// match exactly.
constexpr const char* kLyricsRight = "        \t</p>\r\n\t\t<div class=\"m_part\">\r";

// Short names that keep the table columns below aligned.
constexpr RecipeSource kAddress = RecipeSource::kSongPageAddress;
constexpr RecipeSource kSong = RecipeSource::kSongPageText;
constexpr RecipeSource kMobile = RecipeSource::kMobilePageText;

// clang-format off
constexpr FieldRecipe kAutoOriginal[] = {
  {"音乐编号："_gbk, kAddress, kNumberLeft,                 kNumberRight,     &SongFacts::number},
  {"音乐名称："_gbk, kSong,    kNameLeft,                   kNameRight,       &SongFacts::name},
  {"演唱："_gbk,     kMobile,  "演唱&nbsp;:&nbsp;"_gbk,     kCellEnd,         &SongFacts::singer},
  {"作词："_gbk,     kMobile,  "作词&nbsp;:&nbsp;"_gbk,     kCellEnd,         &SongFacts::lyricist},
  {"作曲："_gbk,     kMobile,  "作曲&nbsp;:&nbsp;"_gbk,     kCellEnd,         &SongFacts::composer},
  {"出品："_gbk,     kSong,    kTimeLeft,                   kTimeRight,       &SongFacts::releaseTime},
  {"格式："_gbk,     kSong,    "格式："_gbk,                "&#",             &SongFacts::format},
  {"大小："_gbk,     kSong,    "大小："_gbk,                "\">",            &SongFacts::size},
  {"下载地址："_gbk, kMobile,  kDownloadLeft,               kDownloadRight,   &SongFacts::downloadAddress},
};

// Differs from kAutoOriginal in its singer rows and in the format and size cuts: format starts
// after the title attribute and ends at "&#10;", and size starts after that same "&#10;".
constexpr FieldRecipe kAutoCover[] = {
  {"音乐编号："_gbk, kAddress, kNumberLeft,                 kNumberRight,     &SongFacts::number},
  {"音乐名称："_gbk, kSong,    kNameLeft,                   kNameRight,       &SongFacts::name},
  {"演唱："_gbk,     kMobile,  "演唱&nbsp;:&nbsp;"_gbk,     kCellEnd,         &SongFacts::singer},
  {"原唱："_gbk,     kMobile,  "原唱&nbsp;:&nbsp;"_gbk,     kCellEnd,         &SongFacts::originalSinger},
  {"出品："_gbk,     kSong,    kTimeLeft,                   kTimeRight,       &SongFacts::releaseTime},
  {"格式："_gbk,     kSong,    "\" title=\"格式："_gbk,     "&#10;",          &SongFacts::format},
  {"大小："_gbk,     kSong,    "&#10;大小："_gbk,           "\">",            &SongFacts::size},
  {"下载地址："_gbk, kMobile,  kDownloadLeft,               kDownloadRight,   &SongFacts::downloadAddress},
};

// The cover set without the singer row.
constexpr FieldRecipe kAutoAccompaniment[] = {
  {"音乐编号："_gbk, kAddress, kNumberLeft,                 kNumberRight,     &SongFacts::number},
  {"音乐名称："_gbk, kSong,    kNameLeft,                   kNameRight,       &SongFacts::name},
  {"原唱："_gbk,     kMobile,  "原唱&nbsp;:&nbsp;"_gbk,     kCellEnd,         &SongFacts::originalSinger},
  {"出品："_gbk,     kSong,    kTimeLeft,                   kTimeRight,       &SongFacts::releaseTime},
  {"格式："_gbk,     kSong,    "\" title=\"格式："_gbk,     "&#10;",          &SongFacts::format},
  {"大小："_gbk,     kSong,    "&#10;大小："_gbk,           "\">",            &SongFacts::size},
  {"下载地址："_gbk, kMobile,  kDownloadLeft,               kDownloadRight,   &SongFacts::downloadAddress},
};

// Singer, lyricist and composer use the mobile page's delimiters on the song page.
constexpr FieldRecipe kManualOriginal[] = {
  {"音乐编号："_gbk, kAddress, kNumberLeft,                 kNumberRight,     &SongFacts::number},
  {"音乐名称："_gbk, kSong,    kNameLeft,                   kNameRight,       &SongFacts::name},
  {"演唱："_gbk,     kSong,    "演唱&nbsp;:&nbsp;"_gbk,     kCellEnd,         &SongFacts::singer},
  {"作词："_gbk,     kSong,    "作词&nbsp;:&nbsp;"_gbk,     kCellEnd,         &SongFacts::lyricist},
  {"作曲："_gbk,     kSong,    "作曲&nbsp;:&nbsp;"_gbk,     kCellEnd,         &SongFacts::composer},
  {"编曲："_gbk,     kSong,    "&kind=5\" title=\"",        kCellEnd,         &SongFacts::arranger},
  {"混缩："_gbk,     kSong,    "&kind=6\" title=\"",        kCellEnd,         &SongFacts::mixer},
  {"出品："_gbk,     kSong,    kTimeLeft,                   kTimeRight,       &SongFacts::releaseTime},
  {"格式："_gbk,     kSong,    "格式："_gbk,                "&#",             &SongFacts::format},
  {"大小："_gbk,     kSong,    "大小："_gbk,                "\">",            &SongFacts::size},
  {"下载地址："_gbk, kSong,    kPlayerFileLeft,             kPlayerFileRight, &SongFacts::downloadAddress},
};

// Shared by ManualCover and ManualAccompaniment.
constexpr FieldRecipe kManualCoverOrAccompaniment[] = {
  {"音乐编号："_gbk, kAddress, kNumberLeft,                 kNumberRight,     &SongFacts::number},
  {"音乐名称："_gbk, kSong,    kNameLeft,                   kNameRight,       &SongFacts::name},
  {"出品："_gbk,     kSong,    kTimeLeft,                   kTimeRight,       &SongFacts::releaseTime},
  {"格式："_gbk,     kSong,    "格式：</em>"_gbk,           "<br />",         &SongFacts::format},
  {"大小："_gbk,     kSong,    "大小：</em>"_gbk,           "<br />",         &SongFacts::size},
  {"下载地址："_gbk, kSong,    kPlayerFileLeft,             kPlayerFileRight, &SongFacts::downloadAddress},
};

// One per RecipeSet: the code used in the handler address, whether the auto flow fetches the
// mobile page first, and the rows in display order.
struct RecipeSetEntry {
  RecipeSet set;
  const char* categoryCode;
  bool usesMobilePage;
  std::span<const FieldRecipe> rows;
};

// Auto and manual sets of one kind share a category code; the manual cover and accompaniment sets
// share one row table, so changing it changes both.
constexpr RecipeSetEntry kRecipeSets[] = {
  {RecipeSet::kAutoOriginal,        "yc", true,  kAutoOriginal},
  {RecipeSet::kAutoCover,           "fc", true,  kAutoCover},
  {RecipeSet::kAutoAccompaniment,   "bz", true,  kAutoAccompaniment},
  {RecipeSet::kManualOriginal,      "yc", false, kManualOriginal},
  {RecipeSet::kManualCover,         "fc", false, kManualCoverOrAccompaniment},
  {RecipeSet::kManualAccompaniment, "bz", false, kManualCoverOrAccompaniment},
};
// clang-format on

const RecipeSetEntry& Entry(RecipeSet set) {
  // A linear search over the six entries; the first matching entry wins.
  for (const RecipeSetEntry& e : kRecipeSets) {
    if (e.set == set) return e;
  }
  return kRecipeSets[0];  // unreachable: every enumerator has a row
}

// Maps a row's source to the session field in GBK; the return after the switch only serves values
// outside the enumeration.
const Text& SourceText(RecipeSource source, const AnalysisSession& session) {
  switch (source) {
    case RecipeSource::kSongPageAddress:
      return session.SongPageAddress;
    case RecipeSource::kSongPageText:
      return session.SongPageText;
    case RecipeSource::kMobilePageText:
      return session.MobilePageText;
  }
  return session.SongPageText;
}

}  // namespace

// Thin lookups on the set's entry; the pointers and spans refer to static tables and stay valid
// for the program's life.
std::span<const FieldRecipe> RecipeRows(RecipeSet set) { return Entry(set).rows; }
const char* RecipeCategoryCode(RecipeSet set) { return Entry(set).categoryCode; }
bool RecipeUsesMobilePage(RecipeSet set) { return Entry(set).usesMobilePage; }
// The GBK form of the label, shared by the window line and BuildInfoLine.
const char* ExternalLinkLabel() { return "外链地址："_gbk; }

Text ExtractSongCategory(const Text& address) {
  return ExtractBetween(address, "http://", kDotDomain, 0, false);
}

Text ExtractSongNumber(const Text& address) {
  return ExtractBetween(address, kNumberLeft, kNumberRight, 0, false);
}

Text ExtractSongName(const Text& songPage) {
  return ExtractBetween(songPage, kNameLeft, kNameRight, 0, false);
}

Text BuildMobilePageAddress(const Text& categoryCode, const Text& songNumber) {
  return ConcatText({"http://", config::kMobileHost, "/detail/", categoryCode, "-", songNumber,
                     "-1.html"});
}

Text BuildHandlerAddress(const Text& categoryCode, const Text& songNumber) {
  return ConcatText({"http://", config::kHandlerHost, "/HandlerMP3.ashx?SongType=", categoryCode,
                     "&SongID=", songNumber});
}

Text ExtractExternalLink(const Text& handlerResponse) {
  return ExtractBetween(handlerResponse, kLinkLeft, kLinkRight, 0, false);
}

Text ExtractLyrics(const Text& page) {
  return ExtractBetween(page, kLyricsLeft, kLyricsRight, 0, false);
}

namespace {

// Converts both GBK delimiters on every call and then cuts; ASCII delimiters come out unchanged,
// so only the Chinese ones differ between the two forms.
std::string CutUtf8(std::string_view source, const char* gbkLeft, const char* gbkRight) {
  return ExtractBetweenUtf8(source, GbkToUtf8(gbkLeft), GbkToUtf8(gbkRight));
}

}  // namespace

std::string ExtractSongCategoryUtf8(std::string_view address) {
  return CutUtf8(address, "http://", kDotDomain);
}
std::string ExtractSongNumberUtf8(std::string_view address) {
  return CutUtf8(address, kNumberLeft, kNumberRight);
}
std::string ExtractSongNameUtf8(std::string_view songPage) {
  return CutUtf8(songPage, kNameLeft, kNameRight);
}
std::string ExtractExternalLinkUtf8(std::string_view handlerResponse) {
  return CutUtf8(handlerResponse, kLinkLeft, kLinkRight);
}
std::string ExtractLyricsUtf8(std::string_view page) {
  return CutUtf8(page, kLyricsLeft, kLyricsRight);
}
// The same row as RecipeValue, but the caller supplies the UTF-8 source text, since the session
// holds only GBK.
std::string RecipeValueUtf8(const FieldRecipe& row, std::string_view source) {
  return CutUtf8(source, row.left, row.right);
}
std::string LyricsTextOfUtf8(std::string_view markup) {
  return ReplaceAsciiIgnoringCaseUtf8(markup, "<br/>", "\r\n");
}

// One line per row plus the external-link line, e.g. 9 rows of kAutoOriginal give 10.
int InfoLineCount(RecipeSet set) { return static_cast<int>(RecipeRows(set).size()) + 1; }

Text LyricsTextOf(const Text& markup) {
  return ReplaceMany(markup, std::nullopt, 0, false, "<br/>", "\r\n");
}

Text RecipeValue(const FieldRecipe& row, const AnalysisSession& session) {
  return ExtractBetween(SourceText(row.source, session), row.left, row.right, 0, false);
}

Text RecipeLine(const FieldRecipe& row, const Text& value) {
  return ConcatText({row.label, value, "\r\n"});
}

// The index is 1-based: rows 1..rowCount map to rows[index - 1], and rowCount + 1 is the link
// line; with the 6 rows of kManualCoverOrAccompaniment, index 7 is the link line and 0 or 8 return
// empty.
Text BuildInfoLine(RecipeSet set, int index, const AnalysisSession& session) {
  const std::span<const FieldRecipe> rows = RecipeRows(set);
  const int rowCount = static_cast<int>(rows.size());
  if (index < 1 || index > rowCount + 1) return Text();
  // The link line carries no "\r\n", unlike the row lines.
  if (index == rowCount + 1) return ConcatText({ExternalLinkLabel(), session.ExternalLink});
  const FieldRecipe& row = rows[index - 1];
  return RecipeLine(row, RecipeValue(row, session));
}

// Cuts every row afresh from the session through BuildInfoLine, so the result matches what was
// appended only while the session's texts are unchanged.
TextArray BuildInfoLines(RecipeSet set, const AnalysisSession& session) {
  TextArray lines;
  const int count = InfoLineCount(set);
  for (int i = 1; i <= count; ++i) TextArrayAppend(&lines, BuildInfoLine(set, i, session));
  return lines;
}

}  // namespace lumivo

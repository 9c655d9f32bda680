// Where each fact about a song stands on the site's pages, and the addresses of the
// pages an analysis fetches. Everything here is text work on texts already in memory;
// every extraction is an exact-case ExtractBetween from the start of its source.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "analysis/session.h"
#include "text/text.h"

namespace lumivo {

// The session field that a recipe row searches.
enum class RecipeSource { kSongPageAddress, kSongPageText, kMobilePageText };

// One row: the line is label + ExtractBetween(source, left, right) + "\r\n", and the
// same cut is the song's `fact`. All four texts are GBK bytes.
struct FieldRecipe {
  const char* label;
  RecipeSource source;
  const char* left;
  const char* right;
  Fact SongFacts::*fact;
};

// The six recipe sets. The auto sets run when 自动识别 is checked and the address's
// category matches; the manual ones when their box is checked.
enum class RecipeSet {
  kAutoOriginal,
  kAutoCover,
  kAutoAccompaniment,
  kManualOriginal,
  kManualCover,
  kManualAccompaniment,
};

// The sets that 自动识别 chooses among by the address's category, in the order tried.
inline constexpr RecipeSet kAutomaticRecipeSets[] = {
    RecipeSet::kAutoOriginal, RecipeSet::kAutoCover, RecipeSet::kAutoAccompaniment};

// The rows of `set`, in display order; the external-link line is not a row.
std::span<const FieldRecipe> RecipeRows(RecipeSet set);
// "yc", "fc" or "bz": used in the handler address and, for auto sets, the mobile page.
const char* RecipeCategoryCode(RecipeSet set);
// Whether the set reads the mobile detail page (the auto sets).
bool RecipeUsesMobilePage(RecipeSet set);

// The label of the last line of every set.
const char* ExternalLinkLabel();

// ExtractBetween(address, "http://", "." + SiteDomain): "fc" for
// "http://fc.<SiteDomain>/1.html"; empty for https, capitals or another host.
Text ExtractSongCategory(const Text& address);
// ExtractBetween(address, "." + SiteDomain + "/", ".html").
Text ExtractSongNumber(const Text& address);
// ExtractBetween(page, "var SongName   = \"", "\";").
Text ExtractSongName(const Text& songPage);
// "http://" + MobileHost + "/detail/" + code + "-" + number + "-1.html".
Text BuildMobilePageAddress(const Text& categoryCode, const Text& songNumber);
// "http://" + HandlerHost + "/HandlerMP3.ashx?SongType=" + code + "&SongID=" + number.
Text BuildHandlerAddress(const Text& categoryCode, const Text& songNumber);
// ExtractBetween(response, "addres=\"", "\" ").
Text ExtractExternalLink(const Text& handlerResponse);

// The lyrics part of a mobile detail page, with its line-break tags; empty when either
// delimiter is missing. The preview window starts from it; the lyrics fact and file from
// its UTF-8 twin below.
Text ExtractLyrics(const Text& page);

// The same cuts on the sources as they arrived, in UTF-8: the facts' form as the page
// wrote it. Delimiters are the GBK ones above, converted.
std::string ExtractSongCategoryUtf8(std::string_view address);
std::string ExtractSongNumberUtf8(std::string_view address);
std::string ExtractSongNameUtf8(std::string_view songPage);
std::string ExtractExternalLinkUtf8(std::string_view handlerResponse);
std::string ExtractLyricsUtf8(std::string_view page);
std::string RecipeValueUtf8(const FieldRecipe& row, std::string_view source);
// LyricsTextOf on UTF-8 markup.
std::string LyricsTextOfUtf8(std::string_view markup);

// LyricsText from LyricsMarkup: every "<br/>", in any letter case, becomes "\r\n".
Text LyricsTextOf(const Text& markup);

// The row's cut on `session`: the value of its line and its fact.
Text RecipeValue(const FieldRecipe& row, const AnalysisSession& session);
// The row's line for `value`: label + value + "\r\n".
Text RecipeLine(const FieldRecipe& row, const Text& value);

// Number of lines `set` adds: one per row plus the external-link line.
int InfoLineCount(RecipeSet set);
// Line `index` (1-based) of `set` on `session`: a row's line ends with "\r\n"; the
// last line is "外链地址：" + ExternalLink without a line ending. Empty outside 1..count.
Text BuildInfoLine(RecipeSet set, int index, const AnalysisSession& session);
// All lines of `set`, in order.
TextArray BuildInfoLines(RecipeSet set, const AnalysisSession& session);

}  // namespace lumivo

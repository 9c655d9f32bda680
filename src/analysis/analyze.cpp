#include "analysis/analyze.h"

#include <string>

#include "analysis/recipes.h"
#include "http/request.h"
#include "text/encoding.h"
#include "text/extract.h"

namespace lumivo {

namespace {

// The fetcher of a press and where its requests are logged (null: nowhere).
struct Fetcher {
  const ReportingFetcher& get;
  std::vector<RequestRecord>* log;
};

// The sources of this press as they arrived (UTF-8), from which the facts' page-written
// form is cut; the record keeps only their GBK conversions.
struct ArrivedSources {
  std::string address;
  Text songPage;
  Text mobilePage;  // of this press's auto flow; empty otherwise
  Text handlerResponse;
};

std::string_view ArrivedSource(RecipeSource source, const ArrivedSources& arrived) {
  switch (source) {
    case RecipeSource::kSongPageAddress:
      return arrived.address;
    case RecipeSource::kSongPageText:
      return arrived.songPage.View();
    case RecipeSource::kMobilePageText:
      return arrived.mobilePage.View();
  }
  return arrived.songPage.View();
}

// The body as FetchPageText gives it, whatever the answer's status.
Text Fetch(const Fetcher& fetch, const Text& address) {
  RequestReport report;
  Text page = fetch.get ? fetch.get(address, &report) : FetchPageText(address, nullptr, &report);
  if (fetch.log != nullptr) fetch.log->push_back({address, report});
  return page;
}

// Asks the handler for the link, then appends the set's lines one by one; each row's cut
// is also its fact.
void RunManualFlow(RecipeSet set, AnalysisSession* session, AnalysisWindow& window,
                   const Fetcher& fetch, ArrivedSources* arrived) {
  arrived->handlerResponse =
      Fetch(fetch, BuildHandlerAddress(RecipeCategoryCode(set), session->SongNumber));
  session->HandlerResponse = Utf8ToGbk(arrived->handlerResponse);
  session->ExternalLink = ExtractExternalLink(session->HandlerResponse);

  SongFacts& facts = session->facts;
  // Facts this set has no row for are empty, not left from another song.
  SongFacts fresh;
  fresh.category = facts.category;
  fresh.number = facts.number;
  fresh.name = facts.name;
  facts = std::move(fresh);
  for (const FieldRecipe& row : RecipeRows(set)) {
    const Text value = RecipeValue(row, *session);
    window.AppendInfoText(RecipeLine(row, value));
    facts.*row.fact = {value, RecipeValueUtf8(row, ArrivedSource(row.source, *arrived))};
  }
  window.AppendInfoText(ConcatText({ExternalLinkLabel(), session->ExternalLink}));
  facts.externalLink = {session->ExternalLink,
                        ExtractExternalLinkUtf8(arrived->handlerResponse.View())};
  if (RecipeUsesMobilePage(set)) {
    const Text markup = ExtractLyrics(session->MobilePageText);
    const std::string markupUtf8 = ExtractLyricsUtf8(arrived->mobilePage.View());
    facts.lyricsMarkup = {markup, markupUtf8};
    facts.lyricsText = {LyricsTextOf(markup), LyricsTextOfUtf8(markupUtf8)};
  }
}

void RunAutoFlow(RecipeSet set, AnalysisSession* session, AnalysisWindow& window,
                 const Fetcher& fetch, ArrivedSources* arrived) {
  session->MobilePageAddress =
      BuildMobilePageAddress(RecipeCategoryCode(set), session->SongNumber);
  arrived->mobilePage = Fetch(fetch, session->MobilePageAddress);
  session->MobilePageText = Utf8ToGbk(arrived->mobilePage);
  RunManualFlow(set, session, window, fetch, arrived);
}

// The boxes that run a set of their own, in the order they are read.
struct ManualBox {
  ModeBox box;
  RecipeSet set;
};
constexpr ManualBox kManualBoxes[] = {
    {ModeBox::kOriginal, RecipeSet::kManualOriginal},
    {ModeBox::kCover, RecipeSet::kManualCover},
    {ModeBox::kAccompaniment, RecipeSet::kManualAccompaniment},
};

void RunPress(AnalysisSession* session, AnalysisWindow& window, const Fetcher& fetch) {
  window.SetInfoText("");
  const Text address = window.ReadAddress();
  session->SongPageAddress = ReplaceMany(address, std::nullopt, 0, false, "#", "");
  session->SongCategory = ExtractSongCategory(session->SongPageAddress);
  ArrivedSources arrived;
  // The address has no other form than the window's GBK.
  arrived.address = GbkToUtf8(session->SongPageAddress);
  arrived.songPage = Fetch(fetch, session->SongPageAddress);
  session->SongPageText = Utf8ToGbk(arrived.songPage);
  session->SongNumber = ExtractSongNumber(session->SongPageAddress);
  session->SongName = ExtractSongName(session->SongPageText);

  SongFacts& facts = session->facts;
  facts.category = {session->SongCategory, ExtractSongCategoryUtf8(arrived.address)};
  facts.number = {session->SongNumber, ExtractSongNumberUtf8(arrived.address)};
  facts.name = {session->SongName, ExtractSongNameUtf8(arrived.songPage.View())};

  // Byte-exact comparisons: "YC" or " yc" select no set. Only one can match.
  if (window.IsChecked(ModeBox::kAuto)) {
    for (const RecipeSet set : kAutomaticRecipeSets) {
      if (CompareText(session->SongCategory, RecipeCategoryCode(set)) == 0) {
        RunAutoFlow(set, session, window, fetch, &arrived);
      }
    }
  }
  for (const ManualBox& manual : kManualBoxes) {
    if (window.IsChecked(manual.box)) {
      arrived.mobilePage = Text();
      RunManualFlow(manual.set, session, window, fetch, &arrived);
    }
  }
}

}  // namespace

void AnalyzeSong(AnalysisSession* session, AnalysisWindow& window, const PageFetcher& fetch) {
  ReportingFetcher reporting;
  if (fetch) reporting = [&fetch](const Text& address, RequestReport*) { return fetch(address); };
  RunPress(session, window, Fetcher{reporting, nullptr});
}

void AnalyzeSong(AnalysisSession* session, AnalysisWindow& window, const ReportingFetcher& fetch,
                 std::vector<RequestRecord>* log) {
  RunPress(session, window, Fetcher{fetch, log});
}

}  // namespace lumivo

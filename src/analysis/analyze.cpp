#include "analysis/analyze.h"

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

Text FetchConverted(const Fetcher& fetch, const Text& address) {
  RequestReport report;
  const Text page = fetch.get ? fetch.get(address, &report) : FetchPageText(address, nullptr, &report);
  if (fetch.log != nullptr) fetch.log->push_back({address, report});
  return Utf8ToGbk(page);
}

// Asks the handler for the link, then appends the set's lines one by one.
void RunManualFlow(RecipeSet set, AnalysisSession* session, AnalysisWindow& window,
                   const Fetcher& fetch) {
  session->HandlerResponse =
      FetchConverted(fetch, BuildHandlerAddress(RecipeCategoryCode(set), session->SongNumber));
  session->ExternalLink = ExtractExternalLink(session->HandlerResponse);
  const int count = InfoLineCount(set);
  for (int i = 1; i <= count; ++i) window.AppendInfoText(BuildInfoLine(set, i, *session));
}

void RunAutoFlow(RecipeSet set, AnalysisSession* session, AnalysisWindow& window,
                 const Fetcher& fetch) {
  session->MobilePageAddress =
      BuildMobilePageAddress(RecipeCategoryCode(set), session->SongNumber);
  session->MobilePageText = FetchConverted(fetch, session->MobilePageAddress);
  RunManualFlow(set, session, window, fetch);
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
  session->SongPageText = FetchConverted(fetch, session->SongPageAddress);
  session->SongNumber = ExtractSongNumber(session->SongPageAddress);
  session->SongName = ExtractSongName(session->SongPageText);

  // Byte-exact comparisons: "YC" or " yc" select no set. Only one can match.
  if (window.IsChecked(ModeBox::kAuto)) {
    for (const RecipeSet set : kAutomaticRecipeSets) {
      if (CompareText(session->SongCategory, RecipeCategoryCode(set)) == 0) {
        RunAutoFlow(set, session, window, fetch);
      }
    }
  }
  for (const ManualBox& manual : kManualBoxes) {
    if (window.IsChecked(manual.box)) RunManualFlow(manual.set, session, window, fetch);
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

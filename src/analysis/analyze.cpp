#include "analysis/analyze.h"

#include <array>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "analysis/recipes.h"
#include "http/request.h"
#include "text/encoding.h"
#include "text/extract.h"

namespace lumivo {

namespace {

// One request of a press, asked ahead of the procedure.
struct Answer {
  Text address;
  Text body;
  RequestReport report;
};

// The fetcher of a press and where its requests are logged (null: nowhere). `planned`,
// when given, holds answers asked ahead, taken in the procedure's order; `asked`, when
// given, only collects the addresses and every body is empty (the planning run).
struct Fetcher {
  const ReportingFetcher& get;
  std::vector<RequestRecord>* log;
  std::vector<Answer>* planned = nullptr;
  std::vector<Text>* asked = nullptr;
  std::size_t next = 0;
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

Answer Ask(const ReportingFetcher& get, const Text& address) {
  Answer answer{address, Text(), RequestReport()};
  answer.body = get ? get(address, &answer.report) : FetchPageText(address, nullptr, &answer.report);
  return answer;
}

// The body as FetchPageText gives it, whatever the answer's status.
Text Fetch(Fetcher& fetch, const Text& address) {
  if (fetch.asked != nullptr) {
    fetch.asked->push_back(address);
    return Text();
  }
  Answer answer;
  if (fetch.planned != nullptr && fetch.next < fetch.planned->size() &&
      (*fetch.planned)[fetch.next].address.View() == address.View()) {
    answer = std::move((*fetch.planned)[fetch.next++]);
  } else {
    answer = Ask(fetch.get, address);
  }
  if (fetch.log != nullptr) fetch.log->push_back({address, answer.report});
  return std::move(answer.body);
}

// Asks the handler for the link, then appends the set's lines one by one; each row's cut
// is also its fact.
void RunManualFlow(RecipeSet set, AnalysisSession* session, AnalysisWindow& window,
                   Fetcher& fetch, ArrivedSources* arrived) {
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
                 Fetcher& fetch, ArrivedSources* arrived) {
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

void RunPress(AnalysisSession* session, AnalysisWindow& window, Fetcher& fetch) {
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

// The window as it stood at the press, read once: the planning run and the press itself
// see the same address and boxes; only the press writes.
class PressView final : public AnalysisWindow {
 public:
  explicit PressView(AnalysisWindow& window) : window_(window), address_(window.ReadAddress()) {
    for (int box = 0; box < 4; ++box) checked_[box] = window.IsChecked(static_cast<ModeBox>(box));
  }
  void Writes(bool on) { writes_ = on; }

  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return checked_[static_cast<int>(box)]; }
  void SetInfoText(const Text& text) override {
    if (writes_) window_.SetInfoText(text);
  }
  void AppendInfoText(const Text& text) override {
    if (writes_) window_.AppendInfoText(text);
  }

 private:
  AnalysisWindow& window_;
  Text address_;
  std::array<bool, 4> checked_{};
  bool writes_ = false;
};

// Every address of a press follows from the typed address and the boxes, never from a
// page, so the press runs once without requests to learn them, asks them all at once,
// each on its own connection, and then runs on their answers in its own order: the same
// record, lines and reports as one request after another, in the time of the slowest.
void RunConcurrentPress(AnalysisSession* session, AnalysisWindow& window,
                        const ReportingFetcher& get, std::vector<RequestRecord>* log) {
  PressView view(window);
  std::vector<Text> addresses;
  {
    AnalysisSession scratch;  // the addresses depend on no field of the record
    Fetcher planning{get, nullptr, nullptr, &addresses};
    RunPress(&scratch, view, planning);
  }
  // The first on this thread, which keeps its connections alive for the next press; the
  // others on threads of their own, joined here.
  std::vector<Answer> answers(addresses.size());
  std::vector<std::thread> askers;
  for (std::size_t i = 1; i < addresses.size(); ++i) {
    askers.emplace_back([&, i] { answers[i] = Ask(get, addresses[i]); });
  }
  if (!addresses.empty()) answers[0] = Ask(get, addresses[0]);
  for (std::thread& asker : askers) asker.join();
  view.Writes(true);
  Fetcher press{get, log, &answers};
  RunPress(session, view, press);
}

}  // namespace

void AnalyzeSong(AnalysisSession* session, AnalysisWindow& window, const PageFetcher& fetch) {
  ReportingFetcher reporting;
  if (fetch) reporting = [&fetch](const Text& address, RequestReport*) { return fetch(address); };
  Fetcher sequential{reporting, nullptr};
  RunPress(session, window, sequential);
}

void AnalyzeSong(AnalysisSession* session, AnalysisWindow& window, const ReportingFetcher& fetch,
                 std::vector<RequestRecord>* log) {
  RunConcurrentPress(session, window, fetch, log);
}

}  // namespace lumivo

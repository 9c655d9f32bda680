// One press of the fetch button over arbitrary pages: the song page, the mobile page and
// the handler's answer come from the input, as do the address and the checked boxes.
// Every line the procedure shows is a label followed by text found in its source.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/recipes.h"
#include "fuzz_check.h"
#include "lumivo_config.h"
#include "text/text.h"

using lumivo::ModeBox;
using lumivo::RecipeSet;
using lumivo::Text;
using lumivo::fuzz::Require;

namespace {

// The sets a press runs, in order: the automatic set of the address's category when
// 自动识别 is checked, then each checked manual box.
std::vector<RecipeSet> SetsThatRun(const Text& category, unsigned boxes) {
  struct Row { const char* code; RecipeSet autoSet; };
  constexpr Row kAuto[] = {{"yc", RecipeSet::kAutoOriginal},
                           {"fc", RecipeSet::kAutoCover},
                           {"bz", RecipeSet::kAutoAccompaniment}};
  constexpr RecipeSet kManual[] = {RecipeSet::kManualOriginal, RecipeSet::kManualCover,
                                   RecipeSet::kManualAccompaniment};
  std::vector<RecipeSet> sets;
  if (boxes & 1) {
    for (const Row& row : kAuto) {
      if (category == Text(row.code)) sets.push_back(row.autoSet);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (boxes & (2u << i)) sets.push_back(kManual[i]);
  }
  return sets;
}

// The window of one press; it checks each line as it arrives, while the record still
// holds the texts the line was taken from.
class CheckingWindow : public lumivo::AnalysisWindow {
 public:
  CheckingWindow(const lumivo::AnalysisSession* session, Text address, unsigned boxes)
      : session_(session), address_(std::move(address)), boxes_(boxes) {}

  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return (boxes_ >> static_cast<int>(box)) & 1; }
  void SetInfoText(const Text& text) override {
    Require(text.Length() == 0, "a press starts with an empty box");
  }
  void AppendInfoText(const Text& line) override {
    ++lineCount_;
    Check(line.View());
  }

  int LineCount() const { return lineCount_; }

 private:
  // Line number lineCount_ of the press: which set and which of its lines it is.
  void Check(std::string_view line) {
    const std::vector<RecipeSet> sets = SetsThatRun(session_->SongCategory, boxes_);
    int index = lineCount_;
    size_t s = 0;
    while (s < sets.size() && index > lumivo::InfoLineCount(sets[s])) {
      index -= lumivo::InfoLineCount(sets[s]);
      ++s;
    }
    Require(s < sets.size(), "no more lines than the sets that run have");
    const RecipeSet set = sets[s];
    std::string_view label;
    std::string_view source;
    std::string_view value;
    if (index == lumivo::InfoLineCount(set)) {
      label = lumivo::ExternalLinkLabel();
      source = session_->HandlerResponse.View();
      value = line.substr(std::min(line.size(), label.size()));
    } else {
      const lumivo::FieldRecipe& row = lumivo::RecipeRows(set)[index - 1];
      label = row.label;
      source = row.source == lumivo::RecipeSource::kSongPageAddress ? session_->SongPageAddress.View()
               : row.source == lumivo::RecipeSource::kSongPageText  ? session_->SongPageText.View()
                                                                    : session_->MobilePageText.View();
      Require(line.ends_with("\r\n"), "a row's line ends with CR LF");
      value = line.substr(std::min(line.size(), label.size()));
      value.remove_suffix(std::min<size_t>(value.size(), 2));
    }
    Require(line.starts_with(label), "a line starts with its label");
    Require(source.find(value) != std::string_view::npos, "a value is found in its source");
  }

  const lumivo::AnalysisSession* session_;
  Text address_;
  unsigned boxes_;
  int lineCount_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const unsigned boxes = in.ConsumeIntegral<std::uint8_t>() & 0xF;
  // Mostly addresses of the site's own form, so that the sets run; sometimes any bytes.
  std::string address;
  static const char* const kCodes[] = {"yc", "fc", "bz", "YC", "xx"};
  if (in.ConsumeBool()) {
    address = in.ConsumeRandomLengthString(300);
  } else {
    address = std::string("http://") + in.PickValueInArray(kCodes) + "." +
              lumivo::config::kSiteDomain + "/" + in.ConsumeRandomLengthString(12) + ".html" +
              in.ConsumeRandomLengthString(8);
  }
  std::vector<std::string> pages;
  while (in.remaining_bytes() > 0 && pages.size() < 8) {
    pages.push_back(in.ConsumeRandomLengthString(in.remaining_bytes()));
  }

  lumivo::AnalysisSession session;
  CheckingWindow window(&session, Text(address), boxes);
  size_t served = 0;
  const lumivo::PageFetcher fetch = [&](const Text&) {
    return served < pages.size() ? Text(pages[served++]) : Text();
  };
  lumivo::AnalyzeSong(&session, window, fetch);

  int expected = 0;
  for (RecipeSet set : SetsThatRun(session.SongCategory, boxes)) {
    expected += lumivo::InfoLineCount(set);
  }
  Require(window.LineCount() == expected, "every set that runs shows all its lines");
  return 0;
}

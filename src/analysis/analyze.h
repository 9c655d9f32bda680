// The procedure behind the fetch button, free of any window.
#pragma once

#include <functional>
#include <vector>

#include "analysis/session.h"
#include "http/transport.h"
#include "text/text.h"

namespace lumivo {

// The four mode boxes, in the order in which the procedure reads them.
enum class ModeBox { kAuto, kOriginal, kCover, kAccompaniment };

// What the procedure reads from and writes to the main window.
class AnalysisWindow {
 public:
  virtual ~AnalysisWindow() = default;
  virtual Text ReadAddress() = 0;
  virtual bool IsChecked(ModeBox box) = 0;
  virtual void SetInfoText(const Text& text) = 0;
  virtual void AppendInfoText(const Text& text) = 0;
};

// Fetches one address and returns the body as text (empty on failure).
using PageFetcher = std::function<Text(const Text& address)>;

// As PageFetcher, and says in `report` what went wrong.
using ReportingFetcher = std::function<Text(const Text& address, RequestReport* report)>;

// One request of a press and what became of it.
struct RequestRecord {
  Text address;
  RequestReport report;
};

// One press of "获取" on `session`: the box's lines go to `window`, and the song's facts,
// cut by the same extractions, to session->facts. `fetch` returns the body as it
// arrived (UTF-8), whatever the answer's status; it defaults to FetchPageText.
void AnalyzeSong(AnalysisSession* session, AnalysisWindow& window,
                 const PageFetcher& fetch = PageFetcher());

// The same press, for callers that report failures: each request, in order, is added
// to `log` with its report. `fetch` empty: FetchPageText. The press's requests go out at
// once (every address follows from the typed one and the boxes), so `fetch` is called
// from several threads; the record, the lines and the log are those of one request
// after another. The overload above asks one after another, for fetchers that are not
// safe to call so.
void AnalyzeSong(AnalysisSession* session, AnalysisWindow& window, const ReportingFetcher& fetch,
                 std::vector<RequestRecord>* log);

}  // namespace lumivo

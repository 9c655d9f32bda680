#include "ui/win32/program_windows.h"

#include <array>
#include <atomic>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "download/file_name.h"
#include "download/lyrics.h"
#include "download/song_download.h"
#include "http/request.h"
#include "resource_ids.h"
#include "text/encoding.h"
#include "ui/actions.h"
#include "ui/failure_words.h"
#include "ui/win32/controls.h"
#include "ui/win32/platform.h"
#include "ui/win32/player_strip.h"
#include "ui/win32/wide_text.h"

namespace lumivo {

static_assert(std::string_view(kBannerResource) == LUMIVO_BANNER_IMAGE,
              "the picture box names the banner as the resources do");

// A finished press, posted by its worker to the main window (lparam: AnalysisOutcome*).
constexpr UINT kAnalysisFinished = WM_APP + 1;

// One press as the window and its worker share it.
struct AnalysisRun {
  std::atomic<bool> abandoned{false};
};

// What one press wrote: the record it filled and the box's changes in order (true:
// appended, false: replaced), replayed on the window's thread when the press ends, and
// its requests with what became of them.
struct AnalysisOutcome {
  std::shared_ptr<AnalysisRun> run;
  bool anyModeChecked = false;
  AnalysisSession session;
  std::vector<std::pair<bool, Text>> boxChanges;
  std::vector<RequestRecord> requests;
};

namespace {

using namespace literals;

std::atomic<int> g_runningAnalyses{0};

// Controls that the analysis reads at the press or whose use depends on its result.
bool WaitsForTheAnalysis(const ControlDescription& row) {
  switch (row.action) {
    case Action::kAnalyzeSong:
    case Action::kCopyInfo:
    case Action::kCopyExternalLink:
    case Action::kOpenPreview:
    case Action::kSelectMode:
      return true;
    default:
      return std::string_view(row.name) == control_names::kAddress;
  }
}

// The box's text after the press's changes.
bool WroteLines(const AnalysisOutcome& outcome) {
  std::string box;
  for (const auto& [append, text] : outcome.boxChanges) box = append ? box + text.Str() : text.Str();
  return !box.empty();
}

// The window as the worker sees it: the address and boxes as they stood at the press.
class RecordingView final : public AnalysisWindow {
 public:
  RecordingView(Text address, std::array<bool, 4> checked, AnalysisOutcome* outcome)
      : address_(std::move(address)), checked_(checked), outcome_(outcome) {}

  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return checked_[static_cast<int>(box)]; }
  void SetInfoText(const Text& text) override { outcome_->boxChanges.emplace_back(false, text); }
  void AppendInfoText(const Text& text) override { outcome_->boxChanges.emplace_back(true, text); }

 private:
  Text address_;
  std::array<bool, 4> checked_;
  AnalysisOutcome* outcome_;
};

}  // namespace

MainWindow::MainWindow(MainWindowOptions options)
    : DescribedWindow(kMainWindow),
      session_(options.session != nullptr ? options.session : &ProgramSession()),
      options_(std::move(options)) {}

void MainWindow::OnCreated() {
  // The window opens ready for an address: typing replaces the sample, Enter presses 获取.
  HWND address = Control(control_names::kAddress);
  SendMessageW(address, EM_SETSEL, 0, -1);
  FocusControl(address);
  if (options_.created) options_.created();
}

void MainWindow::OnControlEvent(int index) { RunControlAction(Description(), index, this); }

MainWindow::~MainWindow() {
  // The worker's requests stop; what it posts finds no window.
  if (run_ != nullptr) run_->abandoned = true;
}

int MainWindow::RunningAnalyses() { return g_runningAnalyses.load(); }

bool MainWindow::OnKey(HWND from, WPARAM key) {
  if (key == VK_RETURN && from == Control(control_names::kAddress)) {
    StartAnalysis();
    return true;
  }
  if (key == VK_ESCAPE && run_ != nullptr) {
    CancelAnalysis();
    return true;
  }
  return false;
}

void MainWindow::StartAnalysis() {
  if (run_ != nullptr) return;  // the button is disabled meanwhile
  std::array<bool, 4> checked{};
  for (const auto& entry : kModeBoxControls) checked[static_cast<int>(entry.box)] = IsChecked(entry.box);
  // The worker fills a copy: fields this press does not write keep the last press's
  // values, and the copy buttons never see a record half written.
  auto outcome = std::make_unique<AnalysisOutcome>();
  outcome->session = *session_;
  outcome->anyModeChecked = checked != std::array<bool, 4>{};
  run_ = std::make_shared<AnalysisRun>();
  outcome->run = run_;
  const Text address = ReadAddress();
  ShowPressStatus(Text());
  LockInputs(true);

  ReportingFetcher fetch;
  if (options_.fetch) {
    fetch = [given = options_.fetch](const Text& page, RequestReport*) { return given(page); };
  } else {
    fetch = [route = options_.route, run = run_](const Text& page, RequestReport* report) {
      PageFetchOptions fetchOptions;
      fetchOptions.connectTo = route ? &*route : nullptr;
      // A cancelled press lets go of a stalled request too, not only of its result.
      fetchOptions.stopRequested = [run] { return run->abandoned.load(); };
      return FetchPageText(page, fetchOptions, report);
    };
  }
  ++g_runningAnalyses;
  // Detached: closing the window abandons the press, whose requests stop; a result
  // posted to a closed window is dropped (PostMessageW fails) and freed here.
  std::thread([hwnd = Handle(), outcome = std::move(outcome), address, checked,
               fetch = std::move(fetch)]() mutable {
    RecordingView view(address, checked, outcome.get());
    const std::shared_ptr<AnalysisRun> run = outcome->run;
    // The press's requests go out at once; once abandoned, none is sent.
    const ReportingFetcher unlessAbandoned = [&run, &fetch](const Text& page, RequestReport* r) {
      return run->abandoned ? Text() : fetch(page, r);
    };
    AnalyzeSong(&outcome->session, view, unlessAbandoned, &outcome->requests);
    if (!run->abandoned &&
        PostMessageW(hwnd, kAnalysisFinished, 0, reinterpret_cast<LPARAM>(outcome.get()))) {
      outcome.release();
    }
    --g_runningAnalyses;
  }).detach();
}

bool MainWindow::OnAppMessage(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
  if (message != kAnalysisFinished) return false;
  std::unique_ptr<AnalysisOutcome> outcome(reinterpret_cast<AnalysisOutcome*>(lparam));
  // A press cancelled after its worker posted: its result stays out of the window.
  if (outcome->run == run_) FinishAnalysis(outcome.get());
  *result = 0;
  return true;
}

void MainWindow::FinishAnalysis(AnalysisOutcome* outcome) {
  run_.reset();
  *session_ = std::move(outcome->session);
  for (const auto& [append, text] : outcome->boxChanges) {
    if (append) {
      AppendInfoText(text);
    } else {
      SetInfoText(text);
    }
  }
  LockInputs(false);
  AnalysisResultView view;
  view.anyModeChecked = outcome->anyModeChecked;
  view.wroteLines = WroteLines(*outcome);
  view.requests = &outcome->requests;
  view.result = session_;
  const Text why = AnalysisFailureWords(view);
  ShowPressStatus(why.Str().empty() ? Text() : ConcatText({"获取失败："_gbk, why}));
}

void MainWindow::CancelAnalysis() {
  if (run_ == nullptr) return;
  run_->abandoned = true;
  run_.reset();
  LockInputs(false);
  ShowPressStatus("已取消获取"_gbk);
}

void MainWindow::LockInputs(bool locked) {
  HWND focus = GetFocus();
  if (locked) pressFocus_ = focus != nullptr && IsChild(Handle(), focus) ? focus : nullptr;
  const WindowDescription& description = Description();
  for (int i = 0; i < description.controlCount; ++i) {
    if (!WaitsForTheAnalysis(description.controls[i])) continue;
    HWND control = Control(description.controls[i].name);
    // A disabled control loses the focus to nobody; the window keeps it, so Esc arrives.
    if (locked && control == focus) FocusControl(Handle());
    EnableWindow(control, locked ? FALSE : TRUE);
  }
  // Back where it was, unless the user put it elsewhere meanwhile.
  if (!locked && pressFocus_ != nullptr && (focus == nullptr || focus == Handle())) {
    FocusControl(pressFocus_);
  }
}

void MainWindow::ShowPressStatus(const Text& status) {
  const Text caption(Description().caption);
  WriteWindowText(Handle(), status.Str().empty() ? caption : ConcatText({status, " - ", caption}));
}

HWND MainWindow::ModeBoxControl(ModeBox box) const {
  for (const auto& entry : kModeBoxControls) {
    if (entry.box == box) return Control(entry.name);
  }
  return nullptr;
}

void MainWindow::UncheckModeBox(ModeBox box) {
  // BM_SETCHECK raises no click, so the handlers never call one another.
  SendMessageW(ModeBoxControl(box), BM_SETCHECK, BST_UNCHECKED, 0);
}

void MainWindow::OpenAddress(const Text& address) {
  if (options_.openInBrowser) {
    options_.openInBrowser(address);
  } else {
    OpenInBrowser(address);
  }
}

void MainWindow::CopyInfo() {
  SetClipboardText(CopyInfoText(ReadWindowText(Control(control_names::kInfo))));
}

void MainWindow::CopyExternalLink() { SetClipboardText(CopyExternalLinkText(*session_)); }

void MainWindow::ShowNotice(const Text& message) { ShowMessage(message); }

void MainWindow::ShowPreview() {
  PreviewWindow preview(session_, &options_);
  LoadWindow(&preview, true);
}

Text MainWindow::ReadAddress() { return ReadWindowText(Control(control_names::kAddress)); }

bool MainWindow::IsChecked(ModeBox box) {
  return SendMessageW(ModeBoxControl(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::SetInfoText(const Text& text) {
  WriteWindowText(Control(control_names::kInfo), text);
}

void MainWindow::AppendInfoText(const Text& text) {
  AppendText(Control(control_names::kInfo), text);
}

PreviewWindow::PreviewWindow(AnalysisSession* session, const MainWindowOptions* options)
    : DescribedWindow(kPreviewWindow), session_(session), options_(options) {}

namespace {

std::wstring WideFromUtf8(const std::string& utf8) {
  const Bytes units = TextToUtf16(Text(utf8));  // with its zero unit
  if (units.Length() < 4) return std::wstring();
  return std::wstring(reinterpret_cast<const wchar_t*>(units.Pointer()),
                      static_cast<std::size_t>(units.Length()) / 2 - 1);
}

}  // namespace

void PreviewWindow::OnCreated() {
  const PreviewContent content = PreparePreview(session_);
  WriteWindowText(Handle(), content.caption);
  WriteWindowText(Control(control_names::kLyrics), content.lyrics);

  // Named as lumivo-cli download names the song, from the facts as the page wrote them.
  const SongFacts& facts = session_->facts;
  PlayerSource source;
  source.link = Text(facts.externalLink.utf8);  // the bytes go out as the page wrote them
  const std::string stem = SongFileStemOf(facts);
  source.songFileName = WideFromUtf8(SafeFileName(stem, ".mp3"));
  source.lyricsFileName = WideFromUtf8(SafeFileName(stem, ".txt"));
  // The lyrics the page wrote; a hand-picked box reads no mobile page, and the lyrics
  // box then shows the record's.
  const std::string markup = !facts.lyricsMarkup.utf8.empty() ? facts.lyricsMarkup.utf8
                                                              : GbkToUtf8(session_->LyricsMarkup);
  const std::string lyrics = LyricsPlainText(markup);
  if (!lyrics.empty()) source.lyricsFileBytes = LyricsFileBytes(lyrics, true, "\r\n");
  source.tags = SongTagsOf(facts, GbkToUtf8(session_->SongPageAddress), lyrics);
  if (options_ != nullptr) {
    source.route = options_->route;
    source.chooseFile = options_->chooseSaveFile;
  }
  StartPlayerStrip(Control(control_names::kBrowser), std::move(source));
}

}  // namespace lumivo

#include "ui/win32/program_windows.h"

#include <array>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "download/file_name.h"
#include "download/lyrics.h"
#include "download/song_download.h"
#include "resource_ids.h"
#include "text/encoding.h"
#include "ui/actions.h"
#include "ui/win32/controls.h"
#include "ui/win32/platform.h"
#include "ui/win32/player_strip.h"
#include "ui/win32/wide_text.h"

namespace lumivo {

static_assert(std::string_view(kBannerResource) == LUMIVO_BANNER_IMAGE,
              "the picture box names the banner as the resources do");

// A finished press, posted by its worker to the main window (lparam: AnalysisOutcome*).
constexpr UINT kAnalysisFinished = WM_APP + 1;

// What one press wrote: the record it filled and the box's changes in order (true:
// appended, false: replaced), replayed on the window's thread when the press ends.
struct AnalysisOutcome {
  AnalysisSession session;
  std::vector<std::pair<bool, Text>> boxChanges;
};

namespace {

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

HWND AnalyzeButton(const DescribedWindow& window) {
  const WindowDescription& description = window.Description();
  for (int i = 0; i < description.controlCount; ++i) {
    if (description.controls[i].action == Action::kAnalyzeSong) {
      return window.Control(description.controls[i].name);
    }
  }
  return nullptr;
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options)
    : DescribedWindow(kMainWindow),
      session_(options.session != nullptr ? options.session : &ProgramSession()),
      options_(std::move(options)) {}

void MainWindow::OnCreated() {
  if (options_.created) options_.created();
}

void MainWindow::OnControlEvent(int index) { RunControlAction(Description(), index, this); }

void MainWindow::StartAnalysis() {
  if (analyzing_) return;  // the button is disabled meanwhile
  std::array<bool, 4> checked{};
  for (const auto& entry : kModeBoxControls) checked[static_cast<int>(entry.box)] = IsChecked(entry.box);
  // The worker fills a copy: fields this press does not write keep the last press's
  // values, and the copy buttons never see a record half written.
  auto outcome = std::make_unique<AnalysisOutcome>();
  outcome->session = *session_;
  analyzing_ = true;
  EnableWindow(AnalyzeButton(*this), FALSE);
  // Detached: closing the window abandons the press, whose requests are bounded; a
  // result posted to a closed window is dropped (PostMessageW fails) and freed here.
  std::thread([hwnd = Handle(), outcome = std::move(outcome), address = ReadAddress(), checked,
               given = options_.fetch]() mutable {
    RecordingView view(std::move(address), checked, outcome.get());
    // The press's requests go out at once; empty: the real request.
    ReportingFetcher fetch;
    if (given) fetch = [&given](const Text& page, RequestReport*) { return given(page); };
    AnalyzeSong(&outcome->session, view, fetch, nullptr);
    if (PostMessageW(hwnd, kAnalysisFinished, 0, reinterpret_cast<LPARAM>(outcome.get()))) {
      outcome.release();
    }
  }).detach();
}

bool MainWindow::OnAppMessage(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
  if (message != kAnalysisFinished) return false;
  std::unique_ptr<AnalysisOutcome> outcome(reinterpret_cast<AnalysisOutcome*>(lparam));
  FinishAnalysis(outcome.get());
  *result = 0;
  return true;
}

void MainWindow::FinishAnalysis(AnalysisOutcome* outcome) {
  *session_ = std::move(outcome->session);
  for (const auto& [append, text] : outcome->boxChanges) {
    if (append) {
      AppendInfoText(text);
    } else {
      SetInfoText(text);
    }
  }
  analyzing_ = false;
  EnableWindow(AnalyzeButton(*this), TRUE);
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

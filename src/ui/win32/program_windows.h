// The program's two windows: the main window and the preview.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/analyze.h"
#include "analysis/session.h"
#include "http/connect_to.h"
#include "ui/actions.h"
#include "ui/win32/described_window.h"

namespace lumivo {

struct AnalysisOutcome;
struct AnalysisRun;

struct MainWindowOptions {
  AnalysisSession* session = nullptr;  // null: the program's one record
  PageFetcher fetch;                   // empty: the real request
  std::function<void()> created;       // the created event (the skin adjustment)
  // Opens the publisher's pages; empty: OpenInBrowser. Tests record the addresses
  // instead of starting a browser.
  std::function<void(const Text&)> openInBrowser;
  // Sends the window's requests elsewhere (the demo build, tests): the analysis's pages
  // when `fetch` is empty, and the preview's song request.
  std::optional<ConnectTo> route;
  // Where the preview saves; empty: the Save As dialog. Tests name the file instead.
  std::function<std::wstring(const std::wstring& suggested, bool lyrics)> chooseSaveFile;
};

class MainWindow final : public DescribedWindow, private AnalysisWindow, private ActionWindow {
 public:
  explicit MainWindow(MainWindowOptions options = {});
  ~MainWindow() override;

  // True from a press of 获取 until its lines are in the box or Esc cancels it.
  bool Analyzing() const { return run_ != nullptr; }

  // Analyses of any window whose workers have not returned yet, cancelled ones included.
  static int RunningAnalyses();

 private:
  void OnCreated() override;
  void OnControlEvent(int index) override;
  bool OnKey(HWND from, WPARAM key) override;  // Enter in the address field, Esc
  bool OnAppMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

  // The press runs beside the window; its result comes back as a message. Cancelling
  // abandons it: its requests stop and its result is dropped when it comes.
  void StartAnalysis();
  void FinishAnalysis(AnalysisOutcome* outcome);
  void CancelAnalysis();
  // The address and every control that feeds the analysis or reads its result wait
  // while it runs; the focus goes back where it was when they are free again.
  void LockInputs(bool locked);
  // The caption says how the last press ended ("获取失败：服务器返回 404"), before the
  // window's own caption; empty: the caption alone.
  void ShowPressStatus(const Text& status);

  // ActionWindow
  void PressAnalyze() override { StartAnalysis(); }
  void CopyInfo() override;
  void CopyExternalLink() override;
  const AnalysisSession& Record() const override { return *session_; }
  void ShowNotice(const Text& message) override;
  void ShowPreview() override;
  void OpenAddress(const Text& address) override;
  void UncheckModeBox(ModeBox box) override;

  // AnalysisWindow
  Text ReadAddress() override;
  bool IsChecked(ModeBox box) override;
  void SetInfoText(const Text& text) override;
  void AppendInfoText(const Text& text) override;

  HWND ModeBoxControl(ModeBox box) const;

  AnalysisSession* session_;
  MainWindowOptions options_;
  std::shared_ptr<AnalysisRun> run_;  // the running press; null when none runs
  HWND pressFocus_ = nullptr;         // the control that had the focus at the press
};

class PreviewWindow final : public DescribedWindow {
 public:
  explicit PreviewWindow(AnalysisSession* session, const MainWindowOptions* options = nullptr);

 private:
  void OnCreated() override;  // PreparePreview, then the player strip starts loading

  AnalysisSession* session_;
  const MainWindowOptions* options_;
};

}  // namespace lumivo

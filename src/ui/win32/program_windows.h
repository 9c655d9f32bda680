// The program's two windows: the main window and the preview.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "analysis/analyze.h"
#include "analysis/session.h"
#include "http/connect_to.h"
#include "ui/actions.h"
#include "ui/win32/described_window.h"

namespace lumivo {

struct AnalysisOutcome;

struct MainWindowOptions {
  AnalysisSession* session = nullptr;  // null: the program's one record
  PageFetcher fetch;                   // empty: the real request
  std::function<void()> created;       // the created event (the skin adjustment)
  // Opens the publisher's pages; empty: OpenInBrowser. Tests record the addresses
  // instead of starting a browser.
  std::function<void(const Text&)> openInBrowser;
  // Sends the preview's song request elsewhere (the demo build, tests).
  std::optional<ConnectTo> route;
  // Where the preview saves; empty: the Save As dialog. Tests name the file instead.
  std::function<std::wstring(const std::wstring& suggested, bool lyrics)> chooseSaveFile;
};

class MainWindow final : public DescribedWindow, private AnalysisWindow, private ActionWindow {
 public:
  explicit MainWindow(MainWindowOptions options = {});

  // True from a press of 获取 until its lines are in the box.
  bool Analyzing() const { return analyzing_; }

 private:
  void OnCreated() override;
  void OnControlEvent(int index) override;
  bool OnAppMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

  // The press runs beside the window; its result comes back as a message.
  void StartAnalysis();
  void FinishAnalysis(AnalysisOutcome* outcome);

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
  bool analyzing_ = false;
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

// The program's two windows: the main window and the preview.
#pragma once

#include <functional>

#include "analysis/analyze.h"
#include "analysis/session.h"
#include "ui/win32/described_window.h"

namespace lumivo {

struct MainWindowOptions {
  AnalysisSession* session = nullptr;  // null: the program's one record
  PageFetcher fetch;                   // empty: the real request
  std::function<void()> created;       // the created event (the skin adjustment)
  // Opens the publisher's pages; empty: OpenInBrowser. Tests record the addresses
  // instead of starting a browser.
  std::function<void(const Text&)> openInBrowser;
};

class MainWindow final : public DescribedWindow, private AnalysisWindow {
 public:
  explicit MainWindow(MainWindowOptions options = {});

 private:
  void OnCreated() override;
  void OnControlEvent(int index) override;

  void SelectMode(int clickedIndex);
  void CopyInfo();
  void CopyExternalLink();
  void OpenPreview();
  void Open(const Text& address);

  // AnalysisWindow
  Text ReadAddress() override;
  bool IsChecked(ModeBox box) override;
  void SetInfoText(const Text& text) override;
  void AppendInfoText(const Text& text) override;

  HWND ModeBoxControl(ModeBox box) const;

  AnalysisSession* session_;
  MainWindowOptions options_;
};

class PreviewWindow final : public DescribedWindow {
 public:
  explicit PreviewWindow(AnalysisSession* session);

 private:
  void OnCreated() override;  // PreparePreview

  AnalysisSession* session_;
};

}  // namespace lumivo

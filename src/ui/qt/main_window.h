// The main window on Linux: the same table, the same actions as the Windows program, and
// an analysis that runs beside the window instead of freezing it.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/session.h"
#include "http/request.h"
#include "ui/window_description.h"

class QPlainTextEdit;
class QLineEdit;
class QCheckBox;
class QPushButton;

namespace lumivo::qt {

struct MainWindowOptions {
  AnalysisSession* session = nullptr;  // null: the program's one record
  // Empty: the real request, to `connectTo` when given, whose failures the status line
  // names (a given fetcher reports none). Called on the worker.
  PageFetcher fetch;
  // Opens the publisher's pages; empty: QDesktopServices. Tests record the addresses.
  std::function<void(const Text&)> openInBrowser;
  // Builds the preview for the song; empty: PreviewWindow. Called on the window's thread.
  std::function<QWidget*(AnalysisSession*, QWidget* owner)> openPreview;
  std::optional<ConnectTo> connectTo;  // where requests and downloads go instead of the site
};

// "请求失败：" + the address + what went wrong ("（connect：…）", "（HTTP 404）"); empty
// for a request that went through with a status below 400.
Text DescribeFailedRequest(const Text& address, const RequestReport& report);

class MainWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
  ~MainWindow() override;  // waits for a running analysis

  // The control of the row called `name` (GBK).
  QWidget* Control(const char* name) const;
  QLabel* StatusLine() const { return status_; }
  QProgressBar* BusyIndicator() const { return busy_; }
  bool AnalysisRunning() const { return worker_ != nullptr; }
  // The information box's text in the Windows box's bytes.
  Text InfoText() const;

 signals:
  void analysisFinished();

 private:
  void OnControlEvent(int index);
  void StartAnalysis();
  void FinishAnalysis(const AnalysisSession& result, const std::vector<Text>& failures);
  void SelectMode(int clickedIndex);
  void CopyInfo();
  void CopyExternalLink();
  void OpenPreview();
  void Open(const Text& address);
  void AppendInfo(const Text& text);
  QCheckBox* ModeBoxControl(ModeBox box) const;
  QPushButton* AnalyzeButton() const;

  AnalysisSession* session_;
  MainWindowOptions options_;
  std::vector<QWidget*> controls_;
  QLabel* status_ = nullptr;
  QProgressBar* busy_ = nullptr;
  std::unique_ptr<std::thread> worker_;
  ModeBox lastMode_ = ModeBox::kAuto;  // the checked box of the last analysis
};

}  // namespace lumivo::qt

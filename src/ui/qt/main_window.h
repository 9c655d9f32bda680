// The main window on Linux: the same table, the same actions as the Windows program, and
// an analysis that runs beside the window instead of freezing it.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/session.h"
#include "http/request.h"
#include "ui/actions.h"
#include "ui/qt/message_line.h"
#include "ui/window_description.h"

class QPlainTextEdit;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QTranslator;
class QLocale;

namespace lumivo::qt {

struct MainWindowOptions {
  AnalysisSession* session = nullptr;  // null: the program's one record
  // Empty: the real request, to `connectTo` when given, whose failures the status line
  // names (a given fetcher reports none). Called on the worker.
  PageFetcher fetch;
  // Opens the publisher's pages, false when no browser could be started; empty:
  // QDesktopServices. Tests record the addresses.
  std::function<bool(const Text&)> openInBrowser;
  // Builds the preview for the song; empty: PreviewWindow. Called on the window's thread.
  std::function<QWidget*(AnalysisSession*, QWidget* owner)> openPreview;
  std::optional<ConnectTo> connectTo;  // where requests and downloads go instead of the site
};

// "请求失败：" + the address + what went wrong, in Chinese ("（未能连接服务器）",
// "（服务器返回 404）"); empty for a request that went through with a status below 400.
Text DescribeFailedRequest(const Text& address, const RequestReport& report);

// The address as people paste it: blanks around it and every line break dropped.
QString CleanAddress(const QString& typed);

// True when `address` begins with http:// or https://, in any letter case.
bool HasWebScheme(const Text& address);

// Qt's own texts (the folder dialog's labels and buttons) in `locale`'s language, from
// Debian's qt6-translations-l10n; null when there are none for it (Qt's English stays).
// The translator belongs to the application.
QTranslator* InstallQtTranslations(const QLocale& locale);

// Analysis workers that have not returned yet. Once every window is closed they are
// all abandoned ones, still waiting for a request: the program ends without them.
int AbandonedAnalyses();

struct AnalysisRun;

class MainWindow final : public QWidget, private ActionWindow {
  Q_OBJECT
 public:
  explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
  // Abandons a running analysis: its worker finishes unseen, nothing waits for it.
  ~MainWindow() override;

  // The control of the row called `name` (GBK).
  QWidget* Control(const char* name) const;
  MessageLine* StatusLine() const { return status_; }
  QProgressBar* BusyIndicator() const { return busy_; }
  bool AnalysisRunning() const { return run_ != nullptr; }
  // The song's download address as the last analysis found it; empty when none.
  // The information box's text in the Windows box's bytes.
  Text InfoText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 signals:
  void analysisFinished();

 private:
  void OnControlEvent(int index);
  void StartAnalysis();
  void CancelAnalysis();
  void FinishAnalysis(const AnalysisSession& result, const std::vector<Text>& failures);
  void ShowAnalysisIdle();
  // ActionWindow
  void PressAnalyze() override;
  void CopyInfo() override;
  void CopyExternalLink() override;
  const AnalysisSession& Record() const override { return *session_; }
  void ShowNotice(const Text& message) override;
  void ShowPreview() override;
  void OpenAddress(const Text& address) override;
  void UncheckModeBox(ModeBox box) override;
  void LockInputs(bool locked);
  void AppendInfo(const Text& text);
  QCheckBox* ModeBoxControl(ModeBox box) const;
  QPushButton* AnalyzeButton() const;
  QPushButton* ActionButton(Action action) const;
  void EnableRecordActions(bool enabled);
  // Empties the box and turns off the buttons that act on the record.
  void ForgetShownResult();

  AnalysisSession* session_;
  MainWindowOptions options_;
  std::vector<QWidget*> controls_;
  MessageLine* status_ = nullptr;
  QProgressBar* busy_ = nullptr;
  std::shared_ptr<AnalysisRun> run_;  // the running analysis; null when none
  ModeBox lastMode_ = ModeBox::kAuto;  // the checked box of the last analysis
};

}  // namespace lumivo::qt

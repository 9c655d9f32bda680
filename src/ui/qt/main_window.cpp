#include "ui/qt/main_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <string_view>

#include "http/request.h"
#include "text/gbk_literal.h"
#include "ui/actions.h"
#include "ui/qt/described_controls.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/qt_text.h"

namespace lumivo::qt {
namespace {

using namespace literals;

// Below the buttons: a status line naming a failed request, and the busy indicator.
constexpr int kStatusRowTop = 346;
constexpr int kStatusRowHeight = 18;
constexpr int kExtraHeight = kStatusRowHeight + 4;
constexpr QRect kStatusLine{8, kStatusRowTop, 300, kStatusRowHeight};
constexpr QRect kBusyIndicator{316, kStatusRowTop + 3, 72, kStatusRowHeight - 6};

// The window as the analysis sees it from the worker: the address and the boxes as they
// stood at the press, and the box's changes sent back to the window's thread in order.
class WorkerView final : public AnalysisWindow {
 public:
  WorkerView(Text address, std::array<bool, 4> checked, std::function<void(Text, bool)> post)
      : address_(std::move(address)), checked_(checked), post_(std::move(post)) {}

  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return checked_[static_cast<int>(box)]; }
  void SetInfoText(const Text& text) override { post_(text, false); }
  void AppendInfoText(const Text& text) override { post_(text, true); }

 private:
  Text address_;
  std::array<bool, 4> checked_;
  std::function<void(Text, bool)> post_;
};

}  // namespace

Text DescribeFailedRequest(const Text& address, const RequestReport& report) {
  if (report.Failed()) {
    return ConcatText({"请求失败："_gbk, address, "（"_gbk, RequestStepName(report.step), "："_gbk,
                       Text(report.message), "）"_gbk});
  }
  if (report.status >= 400) {
    return ConcatText({"请求失败："_gbk, address, "（HTTP "_gbk,
                       Text(std::to_string(report.status)), "）"_gbk});
  }
  return Text();
}

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QWidget(parent),
      session_(options.session != nullptr ? options.session : &ProgramSession()),
      options_(std::move(options)) {
  SetUpWindow(kMainWindow, this, kExtraHeight);
  controls_ = CreateControls(kMainWindow, this, [this](int index) { OnControlEvent(index); });
  status_ = new QLabel(this);
  status_->setObjectName("status");
  status_->setGeometry(kStatusLine);
  busy_ = new QProgressBar(this);
  busy_->setObjectName("busy");
  busy_->setGeometry(kBusyIndicator);
  busy_->setRange(0, 0);  // no known end: the bar runs back and forth
  busy_->setTextVisible(false);
  busy_->hide();
}

MainWindow::~MainWindow() {
  if (worker_ != nullptr && worker_->joinable()) worker_->join();
}

QWidget* MainWindow::Control(const char* name) const {
  const int i = FindControl(kMainWindow, name);
  return i < 0 ? nullptr : controls_[static_cast<std::size_t>(i)];
}

Text MainWindow::InfoText() const {
  return FromBoxText(static_cast<QPlainTextEdit*>(Control(control_names::kInfo))->toPlainText());
}

void MainWindow::OnControlEvent(int index) {
  switch (kMainWindow.controls[index].action) {
    case Action::kAnalyzeSong:
      StartAnalysis();
      return;
    case Action::kCopyInfo:
      CopyInfo();
      return;
    case Action::kCopyExternalLink:
      CopyExternalLink();
      return;
    case Action::kOpenPreview:
      OpenPreview();
      return;
    case Action::kOpenSupportPage:
      Open(SupportPageAddress());
      return;
    case Action::kOpenHelpPage:
      Open(HelpPageAddress());
      return;
    case Action::kOpenToolPage:
      Open(ToolPageAddress());
      return;
    case Action::kSelectMode:
      SelectMode(index);
      return;
    case Action::kNone:
      return;
  }
}

QCheckBox* MainWindow::ModeBoxControl(ModeBox box) const {
  for (const auto& entry : kModeBoxControls) {
    if (entry.box == box) return static_cast<QCheckBox*>(Control(entry.name));
  }
  return nullptr;
}

QPushButton* MainWindow::AnalyzeButton() const {
  for (int i = 0; i < kMainWindow.controlCount; ++i) {
    if (kMainWindow.controls[i].action == Action::kAnalyzeSong) {
      return static_cast<QPushButton*>(controls_[static_cast<std::size_t>(i)]);
    }
  }
  return nullptr;
}

void MainWindow::StartAnalysis() {
  if (worker_ != nullptr) return;  // the button is disabled meanwhile
  std::array<bool, 4> checked{};
  for (const auto& entry : kModeBoxControls) {
    checked[static_cast<int>(entry.box)] = ModeBoxControl(entry.box)->isChecked();
    if (checked[static_cast<int>(entry.box)]) lastMode_ = entry.box;
  }
  const Text address =
      FromQString(static_cast<QLineEdit*>(Control(control_names::kAddress))->text());
  AnalyzeButton()->setEnabled(false);
  busy_->show();
  status_->clear();

  // The worker fills a copy: fields that this analysis does not write keep the values
  // of the last one, and the window's own record never changes under the copy buttons.
  auto work = std::make_shared<AnalysisSession>(*session_);
  ReportingFetcher fetch;
  if (options_.fetch) {
    fetch = [given = options_.fetch](const Text& page, RequestReport*) { return given(page); };
  } else {
    fetch = [route = options_.connectTo](const Text& page, RequestReport* report) {
      return FetchPageText(page, route ? &*route : nullptr, report);
    };
  }
  worker_ = std::make_unique<std::thread>([this, work, address, checked, fetch] {
    WorkerView view(address, checked, [this](Text text, bool append) {
      QMetaObject::invokeMethod(
          this,
          [this, text = std::move(text), append] {
            if (append) {
              AppendInfo(text);
            } else {
              static_cast<QPlainTextEdit*>(Control(control_names::kInfo))->clear();
            }
          },
          Qt::QueuedConnection);
    });
    std::vector<RequestRecord> requests;
    AnalyzeSong(work.get(), view, fetch, &requests);
    std::vector<Text> failures;
    for (const RequestRecord& request : requests) {
      if (Text failure = DescribeFailedRequest(request.address, request.report);
          !failure.Str().empty()) {
        failures.push_back(std::move(failure));
      }
    }
    QMetaObject::invokeMethod(
        this, [this, work, failures] { FinishAnalysis(*work, failures); }, Qt::QueuedConnection);
  });
}

void MainWindow::FinishAnalysis(const AnalysisSession& result, const std::vector<Text>& failures) {
  if (worker_ != nullptr && worker_->joinable()) worker_->join();
  worker_.reset();
  *session_ = result;
  // The first failure in the line, every one in its tool tip.
  QString line;
  QStringList all;
  for (const Text& failure : failures) all << ToQString(failure);
  if (!all.isEmpty()) {
    line = all.front();
    if (all.size() > 1) {
      line += ToQString(ConcatText({"，另有 "_gbk, Text(std::to_string(all.size() - 1)),
                                    " 个请求失败"_gbk}));
    }
  }
  status_->setText(line);
  status_->setToolTip(all.join('\n'));
  busy_->hide();
  AnalyzeButton()->setEnabled(true);
  emit analysisFinished();
}

void MainWindow::AppendInfo(const Text& text) {
  // As the Windows box: after the last character whatever the user typed, scrolled into
  // view, and not a step that undo takes back.
  auto* box = static_cast<QPlainTextEdit*>(Control(control_names::kInfo));
  QTextCursor cursor = box->textCursor();
  cursor.movePosition(QTextCursor::End);
  box->setTextCursor(cursor);
  box->ensureCursorVisible();
  box->insertPlainText(ToBoxText(text));
  box->document()->clearUndoRedoStacks();
}

void MainWindow::SelectMode(int clickedIndex) {
  const char* clickedName = kMainWindow.controls[clickedIndex].name;
  for (const auto& entry : kModeBoxControls) {
    if (std::string_view(entry.name) != clickedName) continue;
    // setChecked raises no click, so the handlers never call one another.
    for (ModeBox cleared : SelectModeFor(entry.box).cleared) {
      ModeBoxControl(cleared)->setChecked(false);
    }
    return;
  }
}

void MainWindow::CopyInfo() {
  QGuiApplication::clipboard()->setText(ToQString(CopyInfoText(InfoText())));
}

void MainWindow::CopyExternalLink() {
  QGuiApplication::clipboard()->setText(ToQString(CopyExternalLinkText(*session_)));
}

void MainWindow::OpenPreview() {
  if (!PreviewGateOpen(*session_)) {
    auto* message = new QMessageBox(QMessageBox::NoIcon, ToQString(MessageCaption()),
                                    ToQString(PreviewGateMessage()), QMessageBox::Ok, this);
    message->setObjectName("gateMessage");
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->setWindowModality(Qt::ApplicationModal);
    message->show();
    return;
  }
  QWidget* preview = options_.openPreview ? options_.openPreview(session_, this)
                                          : new PreviewWindow(session_, this,
                                                              {options_.connectTo, lastMode_});
  // As the Windows program's dialog mode: the main window takes no input meanwhile.
  preview->setAttribute(Qt::WA_DeleteOnClose);
  preview->setWindowModality(Qt::ApplicationModal);
  preview->show();
}

void MainWindow::Open(const Text& address) {
  if (options_.openInBrowser) {
    options_.openInBrowser(address);
  } else {
    QDesktopServices::openUrl(QUrl(ToQString(address)));
  }
}

}  // namespace lumivo::qt

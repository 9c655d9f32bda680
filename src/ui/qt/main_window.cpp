#include "ui/qt/main_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCloseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTranslator>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <memory>
#include <string_view>
#include <thread>

#include "http/request.h"
#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "ui/actions.h"
#include "ui/failure_words.h"
#include "ui/qt/described_controls.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/qt_text.h"

namespace lumivo::qt {
namespace {

using namespace literals;

// Below the buttons: a status line of two lines, wide enough for a failed request's
// address and reason, and the busy indicator at its end. While the indicator runs the
// line holds only kFetchingText, which ends well before it.
constexpr int kStatusRowTop = 346;
constexpr int kStatusRowHeight = 34;
constexpr int kExtraHeight = kStatusRowHeight + 4;
constexpr QRect kStatusLine{8, kStatusRowTop, 380, kStatusRowHeight};
constexpr QRect kBusyIndicator{316, kStatusRowTop + 3, 72, 12};

// Tab goes the way the user works: address, 获取, the mode boxes, the box, the buttons
// from left to right.
constexpr const char* kTabOrder[] = {
    control_names::kAddress, "按钮1"_gbk, control_names::kOriginal,
    control_names::kAccompaniment, control_names::kCover, control_names::kAuto,
    control_names::kInfo, "按钮2"_gbk, "按钮4"_gbk, "按钮3"_gbk, "按钮6"_gbk, "按钮5"_gbk};

constexpr const char* kCancelCaption = "取消"_gbk;
constexpr const char* kFetchingText = "正在获取…"_gbk;

// The buttons that act on the analysis record, not on the box: they are off while the
// address shown is not the one the record was analysed for.
constexpr Action kRecordActions[] = {Action::kCopyExternalLink, Action::kOpenPreview};

// Analysis workers that have not returned yet, abandoned or not.
std::atomic<int>& RunningWorkers() {
  static std::atomic<int> count{0};
  return count;
}

// The window as the analysis sees it from the worker: the address and the boxes as they
// stood at the press, and the box's changes sent back to the window's thread in order.
class WorkerView final : public AnalysisWindow {
 public:
  WorkerView(Text address, std::array<bool, 4> checked, std::function<void(Text, bool)> post)
      : address_(std::move(address)), checked_(checked), post_(std::move(post)) {}

  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return checked_[static_cast<int>(box)]; }
  void SetInfoText(const Text& text) override {
    lines_.clear();
    post_(text, false);
  }
  void AppendInfoText(const Text& text) override {
    lines_.push_back(text);
    post_(text, true);
  }
  const std::vector<Text>& Lines() const { return lines_; }

 private:
  Text address_;
  std::array<bool, 4> checked_;
  std::function<void(Text, bool)> post_;
  std::vector<Text> lines_;
};

// Why an analysis whose requests all went through left the box empty or without a
// link; empty when it found the song. An address that cannot be a page's is named as
// such: its request fails too, but "地址不正确" does not say what to type.
Text ExplainResult(const Text& address, const std::array<bool, 4>& checked,
                   const std::vector<Text>& lines, const AnalysisSession& result) {
  if (checked == std::array<bool, 4>{}) return "没有勾选任何模式，未分析"_gbk;
  if (lines.empty() && address.Str().empty()) return "地址是空的，请填入歌曲页面的地址"_gbk;
  if (lines.empty() && !HasWebScheme(address)) {
    return ConcatText({"地址缺少 http://，歌曲页面的地址形如 http://yc."_gbk, config::kSiteDomain,
                       "/10010001.html"});
  }
  if (lines.empty()) {
    return ConcatText({"这不是 "_gbk, config::kSiteDomain, " 的歌曲页面地址，没有可显示的信息"_gbk});
  }
  if (result.ExternalLink.Str().empty()) return "没有找到这首歌的外部链接"_gbk;
  return Text();
}

}  // namespace

// One press of 获取 as the worker and the window share it. Cancelling or closing the
// window abandons it: the worker's remaining requests are skipped and what it sends
// back is dropped, and nobody waits for the request it may be blocked in.
struct AnalysisRun {
  QPointer<MainWindow> window;  // read on the window's thread only
  std::atomic<bool> abandoned{false};
};

Text DescribeFailedRequest(const Text& address, const RequestReport& report) {
  const Text reason = FailureReasonWords(report);
  if (reason.Str().empty()) return Text();
  return ConcatText({"请求失败："_gbk, address, "（"_gbk, reason, "）"_gbk});
}

QString CleanAddress(const QString& typed) {
  QString address = typed;
  address.remove(QLatin1Char('\r'));
  address.remove(QLatin1Char('\n'));
  return address.trimmed();
}

int AbandonedAnalyses() { return RunningWorkers().load(); }

bool HasWebScheme(const Text& address) {
  const std::string& bytes = address.Str();
  const auto startsWith = [&](std::string_view scheme) {
    return bytes.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), bytes.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return startsWith("http://") || startsWith("https://");
}

QTranslator* InstallQtTranslations(const QLocale& locale) {
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator.get())) {
    return nullptr;
  }
  return translator.release();
}

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QWidget(parent),
      session_(options.session != nullptr ? options.session : &ProgramSession()),
      options_(std::move(options)) {
  SetUpWindow(kMainWindow, this, kExtraHeight);
  controls_ = CreateControls(kMainWindow, this, [this](int index) { OnControlEvent(index); });
  status_ = new MessageLine(this);
  status_->setObjectName("status");
  status_->setGeometry(kStatusLine);
  busy_ = new QProgressBar(this);
  busy_->setObjectName("busy");
  busy_->setGeometry(kBusyIndicator);
  busy_->setRange(0, 0);  // no known end: the bar runs back and forth
  busy_->setTextVisible(false);
  busy_->hide();

  // Unlike the Windows box, this one scrolls with a bar when its lines do not fit.
  static_cast<QPlainTextEdit*>(Control(control_names::kInfo))
      ->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* address = static_cast<QLineEdit*>(Control(control_names::kAddress));
  connect(address, &QLineEdit::returnPressed, this, [this] {
    if (run_ == nullptr) StartAnalysis();
  });
  // Another address: the lines and the record are an earlier song's.
  connect(address, &QLineEdit::textEdited, this, [this] { ForgetShownResult(); });
  // Ready to type: whatever is typed or pasted first replaces the sample address.
  address->setFocus(Qt::OtherFocusReason);
  address->selectAll();
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &MainWindow::CancelAnalysis);
  for (std::size_t i = 1; i < std::size(kTabOrder); ++i) {
    QWidget::setTabOrder(Control(kTabOrder[i - 1]), Control(kTabOrder[i]));
  }
}

MainWindow::~MainWindow() { CancelAnalysis(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  CancelAnalysis();
  QWidget::closeEvent(event);
}

QWidget* MainWindow::Control(const char* name) const {
  const int i = FindControl(kMainWindow, name);
  return i < 0 ? nullptr : controls_[static_cast<std::size_t>(i)];
}

Text MainWindow::InfoText() const {
  return FromBoxText(static_cast<QPlainTextEdit*>(Control(control_names::kInfo))->toPlainText());
}

void MainWindow::OnControlEvent(int index) { RunControlAction(kMainWindow, index, this); }

void MainWindow::PressAnalyze() {
  if (run_ != nullptr) {
    CancelAnalysis();
  } else {
    StartAnalysis();
  }
}

QCheckBox* MainWindow::ModeBoxControl(ModeBox box) const {
  for (const auto& entry : kModeBoxControls) {
    if (entry.box == box) return static_cast<QCheckBox*>(Control(entry.name));
  }
  return nullptr;
}

QPushButton* MainWindow::AnalyzeButton() const { return ActionButton(Action::kAnalyzeSong); }

QPushButton* MainWindow::ActionButton(Action action) const {
  for (int i = 0; i < kMainWindow.controlCount; ++i) {
    if (kMainWindow.controls[i].action == action) {
      return static_cast<QPushButton*>(controls_[static_cast<std::size_t>(i)]);
    }
  }
  return nullptr;
}

void MainWindow::EnableRecordActions(bool enabled) {
  for (Action action : kRecordActions) ActionButton(action)->setEnabled(enabled);
}

void MainWindow::ForgetShownResult() {
  static_cast<QPlainTextEdit*>(Control(control_names::kInfo))->clear();
  EnableRecordActions(false);
}

void MainWindow::StartAnalysis() {
  if (run_ != nullptr) return;
  std::array<bool, 4> checked{};
  for (const auto& entry : kModeBoxControls) {
    checked[static_cast<int>(entry.box)] = ModeBoxControl(entry.box)->isChecked();
    if (checked[static_cast<int>(entry.box)]) lastMode_ = entry.box;
  }
  // A pasted address often brings a blank or a line break along; the analysis gets
  // the address alone, and the field shows what it got.
  auto* field = static_cast<QLineEdit*>(Control(control_names::kAddress));
  const QString cleaned = CleanAddress(field->text());
  if (cleaned != field->text()) field->setText(cleaned);
  const Text address = FromQString(cleaned);
  AnalyzeButton()->setText(ToQString(kCancelCaption));
  busy_->show();
  status_->setText(ToQString(kFetchingText));
  status_->setToolTip(QString());
  LockInputs(true);
  // The record stays the last song's until this one is in.
  EnableRecordActions(false);

  // The worker fills a copy: fields that this analysis does not write keep the values
  // of the last one, and the window's own record never changes under the copy buttons.
  auto work = std::make_shared<AnalysisSession>(*session_);
  auto run = std::make_shared<AnalysisRun>();
  run->window = this;
  run_ = run;
  ReportingFetcher fetch;
  if (options_.fetch) {
    fetch = [given = options_.fetch](const Text& page, RequestReport*) { return given(page); };
  } else {
    fetch = [route = options_.connectTo, run](const Text& page, RequestReport* report) {
      PageFetchOptions fetchOptions;
      fetchOptions.connectTo = route ? &*route : nullptr;
      // The next press finds the site's connections open, as WinInet keeps them.
      fetchOptions.reuseConnection = true;
      // A cancelled press lets go of its stalled request too, not only of its results.
      fetchOptions.stopRequested = [run] { return run->abandoned.load(); };
      return FetchPageText(page, fetchOptions, report);
    };
  }
  // Results go through the application object, which outlives every window; each is
  // dropped unless its window still waits for this very run.
  const auto post = [run](auto deliver) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [run, deliver = std::move(deliver)] {
          if (run->abandoned || run->window == nullptr) return;
          deliver(run->window.data());
        },
        Qt::QueuedConnection);
  };
  ++RunningWorkers();
  std::thread([run, post, work, address, checked, fetch] {
    WorkerView view(address, checked, [post](Text text, bool append) {
      post([text = std::move(text), append](MainWindow* window) {
        if (append) {
          window->AppendInfo(text);
        } else {
          static_cast<QPlainTextEdit*>(window->Control(control_names::kInfo))->clear();
        }
      });
    });
    const ReportingFetcher unlessAbandoned = [run, fetch](const Text& page, RequestReport* r) {
      return run->abandoned ? Text() : fetch(page, r);
    };
    std::vector<RequestRecord> requests;
    AnalyzeSong(work.get(), view, unlessAbandoned, &requests);
    std::vector<Text> failures;
    for (const RequestRecord& request : requests) {
      if (Text failure = DescribeFailedRequest(request.address, request.report);
          !failure.Str().empty()) {
        failures.push_back(std::move(failure));
      }
    }
    // An empty box is explained first: a request to another site fails as a matter of
    // course. A partial one only when no request failed, which says more. The request
    // of an address that is empty or lacks its scheme adds nothing to saying so.
    if (view.Lines().empty() && !HasWebScheme(address)) failures.clear();
    if (Text why = ExplainResult(address, checked, view.Lines(), *work); !why.Str().empty()) {
      if (view.Lines().empty()) {
        failures.insert(failures.begin(), std::move(why));
      } else if (failures.empty()) {
        failures.push_back(std::move(why));
      }
    }
    post([work, failures](MainWindow* window) { window->FinishAnalysis(*work, failures); });
    --RunningWorkers();
  }).detach();
}

void MainWindow::CancelAnalysis() {
  if (run_ == nullptr) return;
  run_->abandoned = true;
  run_.reset();
  ShowAnalysisIdle();
  // The lines that came belong to no finished analysis, and the record to another
  // address: neither stays beside the address shown.
  ForgetShownResult();
  status_->setText(ToQString("已取消获取"_gbk));
}

// The address and the boxes stay as the running analysis read them: its lines and its
// record never stand beside another address or mode. 取消 (or Esc) frees them at once.
void MainWindow::LockInputs(bool locked) {
  static_cast<QLineEdit*>(Control(control_names::kAddress))->setReadOnly(locked);
  for (const auto& entry : kModeBoxControls) ModeBoxControl(entry.box)->setEnabled(!locked);
}

void MainWindow::ShowAnalysisIdle() {
  LockInputs(false);
  busy_->hide();
  for (int i = 0; i < kMainWindow.controlCount; ++i) {
    if (kMainWindow.controls[i].action == Action::kAnalyzeSong) {
      AnalyzeButton()->setText(ToQString(kMainWindow.controls[i].text));
    }
  }
}

void MainWindow::FinishAnalysis(const AnalysisSession& result,
                                const std::vector<Text>& failures) {
  run_.reset();
  *session_ = result;
  // The first failure in the line, every one in its tool tip.
  QString line;
  QStringList all;
  for (const Text& failure : failures) all << ToQString(failure);
  if (!all.isEmpty()) {
    line = all.front();
    if (all.size() > 1) {
      line += ToQString(ConcatText({"（另有 "_gbk, Text(std::to_string(all.size() - 1)),
                                    " 条说明，见提示）"_gbk}));
    }
  }
  status_->setText(line);
  status_->setToolTip(all.join('\n'));
  ShowAnalysisIdle();
  EnableRecordActions(true);
  // The song's first lines, not the last ones that the appending scrolled to.
  auto* box = static_cast<QPlainTextEdit*>(Control(control_names::kInfo));
  box->moveCursor(QTextCursor::Start);
  box->verticalScrollBar()->setValue(0);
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

void MainWindow::UncheckModeBox(ModeBox box) {
  // setChecked raises no click, so the handlers never call one another.
  ModeBoxControl(box)->setChecked(false);
}

void MainWindow::CopyInfo() {
  // Linux programs expect LF line ends on the clipboard; the text is the same otherwise.
  QString text = ToQString(CopyInfoText(InfoText()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QGuiApplication::clipboard()->setText(text);
}

void MainWindow::CopyExternalLink() {
  // An empty clipboard helps nobody: what the user had there stays.
  if (session_->ExternalLink.Str().empty()) {
    status_->setText(ToQString("没有外部链接可复制，剪贴板未改变"_gbk));
    return;
  }
  QGuiApplication::clipboard()->setText(ToQString(CopyExternalLinkText(*session_)));
  status_->setText(ToQString("已复制外部链接"_gbk));
}

void MainWindow::ShowNotice(const Text& text) {
  auto* message = new QMessageBox(QMessageBox::NoIcon, ToQString(MessageCaption()),
                                  ToQString(text), QMessageBox::Ok, this);
  message->setObjectName("gateMessage");
  message->setAttribute(Qt::WA_DeleteOnClose);
  message->setWindowModality(Qt::ApplicationModal);
  message->show();
}

void MainWindow::ShowPreview() {
  QWidget* preview = options_.openPreview
                         ? options_.openPreview(session_, this)
                         : new PreviewWindow(session_, this, {options_.connectTo, lastMode_});
  // As the Windows program's dialog mode: the main window takes no input meanwhile.
  preview->setAttribute(Qt::WA_DeleteOnClose);
  preview->setWindowModality(Qt::ApplicationModal);
  preview->show();
}

void MainWindow::OpenAddress(const Text& address) {
  const bool opened = options_.openInBrowser ? options_.openInBrowser(address)
                                             : QDesktopServices::openUrl(QUrl(ToQString(address)));
  if (!opened) {
    status_->setText(ToQString(ConcatText({"没能启动浏览器，请自行打开："_gbk, address})));
  }
}

}  // namespace lumivo::qt

/*
 * Builds the download row under a song preview and runs at most one download at a time on a worker
 * thread. Start reads the remembered folder and name template from QSettings, fills
 * SongDownloadOptions and hands them, with a copy of the song facts, to SaveSong on a std::thread.
 * Progress and the result come back to the GUI thread as queued calls to ShowProgress and Finish.
 * The worker and the window share only cancelled_, which Cancel and the destructor set and the
 * transfer reads. Finish joins the thread and resets worker_, which Running() and the next Start
 * test.
 */
#include "ui/qt/download_panel.h"

#include <QDir>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <cctype>
#include <cmath>
#include <string_view>

#include "download/file_name.h"
#include "download/name_template.h"
#include "download/song_failure.h"
#include "http/failure.h"
#include "text/ascii.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"
#include "ui/failure_words.h"
#include "ui/qt/qt_text.h"

namespace lumivo::qt {
namespace {

using namespace literals;

// Keys read and written through a default QSettings, which finds its store by the application and
// organization names.
constexpr const char* kFolderKey = "download/folder";
constexpr const char* kNameTemplateKey = "download/nameTemplate";
// Progress reaches the window at most this often.
constexpr qint64 kProgressMillis = 100;

// Inside the panel (355 x 46): the buttons and the bar, the information line below.
constexpr QRect kDownloadButton{0, 0, 60, 24};
// Each control starts 4 pixels after the one before it: 0 + 60 + 4 = 64, 64 + 50 + 4 = 118, 118 +
// 160 + 4 = 282, and 282 + 73 = 355, the panel's width.
constexpr QRect kCancelButton{64, 0, 50, 24};
constexpr QRect kProgressBar{118, 2, 160, 20};
constexpr QRect kFolderButton{282, 0, 73, 24};
constexpr QRect kInfoLine{0, 27, 355, 32};

// Explains the template's fields, with an example; "/" makes folders.
constexpr const char* kTemplateHelp =
    "文件名模板：{…} 处填入这首歌的信息，/ 分出文件夹。\n"
    "{name} 歌名　{singer} 演唱　{original} 原唱　{lyricist} 作词\n"
    "{composer} 作曲　{number} 编号　{ext} 扩展名\n"
    "{category} 原创/翻唱/伴奏　{cat} yc/fc/bz\n"
    "例：{singer}/{name} 把歌存进以演唱者命名的文件夹。"_gbk;

}  // namespace

QString DownloadFailureText(const std::string& message) {
  return ToQString(SongFailureWords(message));
}

QString NameTemplateProblemText(const std::string& error) {
  return ToQString(NameTemplateProblemWords(error));
}

// An unusable template yields its problem after the prefix; otherwise the template is expanded for
// these facts and the stem is made safe. The folders are joined with "/" and then shown with the
// platform's separators.
QString NameTemplateExample(const QString& nameTemplate, const SongFacts& facts) {
  const std::string text = QStringToUtf8(nameTemplate);
  const std::string problem = CheckNameTemplate(text);
  if (!problem.empty()) return ToQString("模板不可用："_gbk) + NameTemplateProblemText(problem);
  // Only facts.format is passed, and the other three arguments are empty, so the example's
  // extension depends on the format alone.
  const std::string extension = SongFileExtension("", "", facts.format.utf8, "");
  const SongName name = ExpandNameTemplate(text, NameFieldsOf(facts), extension);
  // Only the stem and extension go through SafeFileName; the folders are shown as the expansion
  // gave them.
  const std::string file = SafeFileName(name.stem, extension);
  return ToQString("这首歌将存为："_gbk) +
         QDir::toNativeSeparators(Utf8ToQString(name.folders.empty() ? file
                                                                     : name.folders + "/" + file));
}

QString FormatSpeed(double bytesPerSecond) {
  // The cast truncates toward zero: 1536.7 bytes per second counts as 1536.
  return QString::fromStdString(FormatBytes(static_cast<std::int64_t>(bytesPerSecond)) + "/s");
}

QString FormatTimeLeft(double seconds) {
  // NaN, infinity and negative times give an empty string instead of a count.
  if (!std::isfinite(seconds) || seconds < 0) return {};
  // Rounds up, so 64.2 s becomes 65 and reads 1:05. Only the seconds are padded to two digits, so
  // 3725 s reads 62:05.
  const qint64 whole = static_cast<qint64>(std::ceil(seconds));
  return ToQString("剩余 "_gbk) +
         QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString DownloadPanel::Folder() {
  const QString remembered = QSettings().value(kFolderKey).toString();
  // A remembered folder is used only while it still exists. Otherwise the Music location is used,
  // or the home folder when the system names none. The fallback is not saved.
  if (!remembered.isEmpty() && QDir(remembered).exists()) return remembered;
  QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (music.isEmpty()) music = QDir::homePath();
  return music;
}

void DownloadPanel::RememberFolder(const QString& folder) {
  QSettings().setValue(kFolderKey, folder);
}

QString DownloadPanel::NameTemplate() {
  const QString remembered = QSettings().value(kNameTemplateKey).toString();
  // A stored template that fails CheckNameTemplate is ignored in favour of the default, so Start
  // never gets an unusable one from here.
  if (!remembered.isEmpty() && CheckNameTemplate(QStringToUtf8(remembered)).empty()) {
    return remembered;
  }
  return Utf8ToQString(std::string(kDefaultNameTemplate));
}

void DownloadPanel::RememberNameTemplate(const QString& nameTemplate) {
  QSettings().setValue(kNameTemplateKey, nameTemplate);
}

DownloadPanel::DownloadPanel(SongFacts facts, DownloadSettings settings, QWidget* parent)
    : QWidget(parent), facts_(std::move(facts)), settings_(std::move(settings)) {
  download_ = new QPushButton(ToQString("下载"_gbk), this);
  download_->setObjectName("download");
  download_->setGeometry(kDownloadButton);
  download_->setAutoDefault(false);
  cancel_ = new QPushButton(ToQString("取消"_gbk), this);
  cancel_->setObjectName("cancel");
  cancel_->setGeometry(kCancelButton);
  cancel_->setAutoDefault(false);
  // Cancel stays off until Start turns it on.
  cancel_->setEnabled(false);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("progress");
  progress_->setGeometry(kProgressBar);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  folder_ = new QPushButton(ToQString("保存到…"_gbk), this);
  folder_->setObjectName("folder");
  folder_->setGeometry(kFolderButton);
  folder_->setAutoDefault(false);
  info_ = new MessageLine(this);
  info_->setObjectName("downloadInfo");
  info_->setGeometry(kInfoLine);
  info_->setText(ToQString("保存到 "_gbk) + QDir::toNativeSeparators(Folder()));

  connect(download_, &QPushButton::clicked, this, &DownloadPanel::Start);
  // Cancel only raises the flag that the transfer polls and turns itself off. Download stays off
  // until Finish, when the worker has really stopped.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    cancelled_ = true;
    cancel_->setEnabled(false);
  });
  connect(folder_, &QPushButton::clicked, this, &DownloadPanel::ChooseFolder);
}

DownloadPanel::~DownloadPanel() {
  cancelled_ = true;
  // The join makes sure the worker, which captures this and points at cancelled_, has returned
  // before any member is destroyed.
  if (worker_ != nullptr && worker_->joinable()) worker_->join();
}

void DownloadPanel::ChooseFolder() {
  const QString chosen =
      QFileDialog::getExistingDirectory(this, ToQString("保存到"_gbk), Folder());
  // An empty answer means the dialog was cancelled: neither the folder nor the template changes.
  if (chosen.isEmpty()) return;
  RememberFolder(chosen);
  info_->setText(ToQString("保存到 "_gbk) + QDir::toNativeSeparators(chosen));
  AskNameTemplate();
}

void DownloadPanel::AskNameTemplate() {
  // The fields explained, and what the template typed so far makes of this song, so
  // that nobody has to guess; OK only for a template that can be used.
  QInputDialog dialog(this);
  dialog.setObjectName("nameTemplateDialog");
  dialog.setWindowTitle(ToQString("文件名"_gbk));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setOkButtonText(ToQString("确定"_gbk));
  dialog.setCancelButtonText(ToQString("取消"_gbk));
  const QString help = ToQString(kTemplateHelp);
  // Captures dialog and help by reference; both live until the modal exec below returns.
  const auto show = [&](const QString& nameTemplate) {
    dialog.setLabelText(help + "\n" + NameTemplateExample(nameTemplate, facts_));
    // QInputDialog offers no accessor for its OK button, so it is looked up among the children. If
    // it is not found, OK stays on, and the check after exec still refuses a bad template.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
      if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
        ok->setEnabled(CheckNameTemplate(QStringToUtf8(nameTemplate)).empty());
      }
    }
  };
  dialog.setTextValue(NameTemplate());
  connect(&dialog, &QInputDialog::textValueChanged, &dialog, show);
  // The first call matches the example and the OK button to the prefilled template before any
  // edit.
  show(dialog.textValue());
  if (dialog.exec() != QDialog::Accepted) return;
  const QString nameTemplate = dialog.textValue();
  // Checked again after exec, so only a usable template is stored; Cancel keeps the old one.
  if (!CheckNameTemplate(QStringToUtf8(nameTemplate)).empty()) return;
  RememberNameTemplate(nameTemplate);
}

void DownloadPanel::Start() {
  // worker_ stays set from here until Finish resets it, so a second press cannot start a second
  // thread.
  if (worker_ != nullptr) return;
  const QString folder = Folder();
  // mkpath also creates missing parent folders; its result is not checked here.
  QDir().mkpath(folder);
  cancelled_ = false;
  download_->setEnabled(false);
  folder_->setEnabled(false);
  cancel_->setEnabled(true);
  progress_->setValue(0);
  info_->setText(ToQString("正在连接…"_gbk));
  // clock_ starts at the press, so the speed in ShowProgress also counts the time spent
  // connecting.
  clock_.start();

  SongDownloadOptions options;
  options.mode = settings_.mode;
  options.directory = QStringToUtf8(folder);
  options.nameTemplate = QStringToUtf8(NameTemplate());
  options.pageAddress = settings_.pageAddress;
  options.lyrics = true;
  options.transfer.connectTo = settings_.connectTo;
  // A pointer to the member flag; the destructor's join keeps it valid for as long as the worker
  // runs.
  options.transfer.cancel = &cancelled_;
  // A new percentage always goes to the bar, so that the bar stands where the transfer
  // stopped; the text in between only every kProgressMillis.
  struct Posted {
    QElapsedTimer clock;
    std::int64_t percent = -1;
  };
  // Shared because the callback is copied with options into the worker; every copy sees the same
  // last post.
  auto lastPost = std::make_shared<Posted>();
  options.transfer.onProgress = [this, lastPost](const TransferProgress& progress) {
    // Example: 512 of 2048 bytes gives 25; an unknown total gives -1.
    const std::int64_t percent = progress.total > 0 ? progress.received * 100 / progress.total : -1;
    // A report is dropped only when less than kProgressMillis has passed and the percent has not
    // changed.
    if (lastPost->clock.isValid() && lastPost->clock.elapsed() < kProgressMillis &&
        percent == lastPost->percent) {
      return;
    }
    lastPost->clock.start();
    lastPost->percent = percent;
    // Queued onto the panel's thread, because widgets are touched only there.
    QMetaObject::invokeMethod(
        this, [this, progress] { ShowProgress(progress); }, Qt::QueuedConnection);
  };
  // The lambda owns copies of the facts and options, so later changes to the panel do not reach a
  // running download.
  worker_ = std::make_unique<std::thread>([this, facts = facts_, options] {
    const SongDownloadResult result = SaveSong(facts, options);
    QMetaObject::invokeMethod(
        this, [this, result] { Finish(result); }, Qt::QueuedConnection);
  });
}

void DownloadPanel::ShowProgress(const TransferProgress& progress) {
  // Finish has already reset worker_, so a report still queued behind it changes nothing.
  if (worker_ == nullptr) return;  // a late report after the end
  if (progress.total > 0) {
    progress_->setRange(0, 100);
    progress_->setValue(static_cast<int>(progress.received * 100 / progress.total));
  } else {
    progress_->setRange(0, 0);  // no length given: the bar only shows that it runs
  }
  const double seconds = static_cast<double>(clock_.elapsed()) / 1000.0;
  // Counts only the bytes of this run. Example: resumed at 1 MB and at 3 MB after 2 s gives 1
  // MB/s.
  const double speed =
      seconds > 0 ? static_cast<double>(progress.received - progress.resumedFrom) / seconds : 0;
  QString line = QString::fromStdString(FormatBytes(progress.received)) + "  " + FormatSpeed(speed);
  if (progress.total > 0 && speed > 0) {
    // Time left is the remaining bytes divided by the speed. The speed > 0 test keeps the division
    // finite.
    line += "  " + FormatTimeLeft(static_cast<double>(progress.total - progress.received) / speed);
  }
  info_->setText(line);
}

void DownloadPanel::Finish(const SongDownloadResult& result) {
  // The worker queued this call as its last step, so the join waits at most for it to return.
  if (worker_ != nullptr && worker_->joinable()) worker_->join();
  worker_.reset();
  download_->setEnabled(true);
  folder_->setEnabled(true);
  cancel_->setEnabled(false);
  // Leaves the busy mode that an unknown length may have set, so the value below shows.
  progress_->setRange(0, 100);
  const QString file = QDir::toNativeSeparators(Utf8ToQString(result.file));
  switch (result.status) {
    case SongDownloadResult::Status::kDownloaded:
      progress_->setValue(100);
      info_->setText(ToQString("已保存："_gbk) + file);
      break;
    case SongDownloadResult::Status::kAlreadyThere:
      progress_->setValue(100);
      info_->setText(ToQString("已有此文件，未覆盖："_gbk) + file);
      break;
    // The bar keeps the last percent it got, which shows where the transfer stopped.
    case SongDownloadResult::Status::kInterrupted:
      info_->setText(ToQString("已取消，再次下载时从断点继续"_gbk));
      break;
    case SongDownloadResult::Status::kInArchive:
    case SongDownloadResult::Status::kFailed:
      info_->setText(ToQString("下载失败："_gbk) +
                     ToQString(SongFailureWords(result.message, result.failure, result.httpStatus)));
      break;
  }
  // The download's own English line stays in the tool tip for whoever reports a fault.
  QString tip = info_->text();
  // The detail line is added only to kFailed results that carry a message.
  if (result.status == SongDownloadResult::Status::kFailed && !result.message.empty()) {
    tip += ToQString("\n详细信息："_gbk) + Utf8ToQString(result.message);
  }
  info_->setToolTip(tip);
  // Emitted once the row is idle again, so a connected slot may start another download.
  emit finished(result);
}

}  // namespace lumivo::qt

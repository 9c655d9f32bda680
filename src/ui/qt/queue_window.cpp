/*
 * Shows the song queue as a table and drives it from the GUI thread. A QTimer polls the queue
 * every kRefreshMillis, and QueueModel compares row revisions so that only new or changed rows are
 * redrawn. ApplyChoices pushes the folder, name template, lyrics and tags to the queue and stores
 * them in QSettings. pausedByUser_ is shared by Refresh, TogglePause, StartOrResume and
 * closeEvent, so the list counts as paused until the user asks to go on. The window loads the
 * saved list when it is built and saves it on close. BatchOffer hooks into the main window's
 * paste, context menu and drops to hand several addresses to this window.
 */
#include "ui/qt/queue_window.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "analysis/song_address.h"
#include "download/name_template.h"
#include "download/song_failure.h"
#include "lumivo_config.h"
#include "text/ascii.h"
#include "text/gbk_literal.h"
#include "ui/qt/download_panel.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_text.h"
#include "ui/window_description.h"

namespace lumivo::qt {

using namespace literals;

namespace {

// ChooseFolder is the only writer of kFolderKey, so a folder given through UseFolder is not
// remembered.
constexpr const char* kFolderKey = "queue/folder";
constexpr const char* kTemplateKey = "queue/nameTemplate";
constexpr const char* kLyricsKey = "queue/lyrics";
constexpr const char* kTagsKey = "queue/tags";
constexpr const char* kWatchKey = "queue/watchClipboard";
// Rows and the summary follow the queue this often: workers never touch the widgets.
constexpr int kRefreshMillis = 100;

// The enum order is both the model's column index and the index into kColumnTitles; kColumns
// counts the columns and must stay last.
enum Column { kNumberColumn, kSongColumn, kStateColumn, kProgressColumn, kSizeColumn, kColumns };
constexpr const char* kColumnTitles[kColumns] = {"序号"_gbk, "歌曲"_gbk, "状态"_gbk, "进度"_gbk,
                                                 "大小"_gbk};

// Turns a GBK literal into a QString through ToQString.
QString Words(const char* gbk) { return ToQString(Text(gbk)); }

QString SiteDomain() { return ToQString(Text(config::kSiteDomain)); }

}  // namespace

// The rows: the last snapshot of the queue, changed rows announced by their revision.
class QueueModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // The table is flat: only the invisible root has rows, and any valid parent has none.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumns; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) {
      return {};
    }
    return Words(kColumnTitles[section]);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    // A row past the snapshot returns an empty value instead of reading past items_.
    if (!index.isValid() || index.row() >= static_cast<int>(items_.size())) return {};
    const SongQueueItem& item = items_[static_cast<size_t>(index.row())];
    // The tooltip is the address, then the file in native separators, then the raw reason; each
    // line appears only when its value is present.
    if (role == Qt::ToolTipRole) {
      QString tip = Utf8ToQString(item.address);
      if (!item.file.empty()) tip += "\n" + QDir::toNativeSeparators(Utf8ToQString(item.file));
      if (!item.reason.empty()) tip += Words("\n详细信息："_gbk) + Utf8ToQString(item.reason);
      return tip;
    }
    // The number, progress and size columns are right-aligned; the song and state columns keep the
    // default alignment.
    if (role == Qt::TextAlignmentRole && index.column() != kSongColumn && index.column() != kStateColumn) {
      return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case kNumberColumn:
        return item.number;
      case kSongColumn:
        return Utf8ToQString(item.title.empty() ? item.address : item.title);
      case kStateColumn: {
        QString state = Words(SongStateWords(item.state));
        // A failed song shows its state, a colon and reasonWords, for example "失败：" followed by
        // the reason.
        if (item.state == SongState::kFailed) state += Words("："_gbk) + ToQString(item.reasonWords);
        return state;
      }
      case kProgressColumn: {
        // With total 2048 and received 512 this shows "25%", using integer division that rounds
        // down. With no total it shows the bytes received. When nothing is known yet the cell
        // stays empty.
        if (item.state == SongState::kDone || item.state == SongState::kAlreadyThere) return QStringLiteral("100%");
        if (item.total <= 0 && item.received <= 0) return {};
        QString progress = item.total > 0
                               ? QString::number(item.received * 100 / item.total) + "%"
                               : QString::fromStdString(FormatBytes(item.received));
        if (item.speed > 0) progress += "  " + FormatSpeed(item.speed);
        return progress;
      }
      case kSizeColumn: {
        // Uses the song's size once known, and otherwise the expected total.
        const std::int64_t size = item.size > 0 ? item.size : item.total;
        return size > 0 ? QString::fromStdString(FormatBytes(size)) : QString();
      }
    }
    return {};
  }

  // Takes a new snapshot: new rows are inserted, changed ones repainted.
  void Take(std::vector<SongQueueItem> items) {
    // Revisions are compared only over the rows both snapshots share. If rows 2 and 7 changed, one
    // dataChanged covers rows 2 to 7. Rows added at the end arrive through the insertion below.
    const int before = static_cast<int>(items_.size());
    const int after = static_cast<int>(items.size());
    int firstChanged = -1;
    int lastChanged = -1;
    for (int i = 0; i < std::min(before, after); ++i) {
      if (items_[static_cast<size_t>(i)].revision != items[static_cast<size_t>(i)].revision) {
        if (firstChanged < 0) firstChanged = i;
        lastChanged = i;
      }
    }
    if (after > before) {
      // Growing from 5 to 8 rows announces rows 5 to 7 before items_ is replaced, as the model
      // protocol requires.
      beginInsertRows(QModelIndex(), before, after - 1);
      items_ = std::move(items);
      endInsertRows();
    } else {
      items_ = std::move(items);
    }
    // Emitted after items_ holds the new snapshot, so the views read the new values.
    if (firstChanged >= 0) emit dataChanged(index(firstChanged, 0), index(lastChanged, kColumns - 1));
  }

  const std::vector<SongQueueItem>& Items() const { return items_; }

 private:
  std::vector<SongQueueItem> items_;
};

// With total 10, done 6, alreadyThere 1 and failed 2 this gives "10 首：完成 6，已有 1，失败 2". The
// cancelled count is added only when it is above zero.
QString QueueWindow::SummaryText(const SongQueueCounts& counts) {
  QString text = QString::number(counts.total) + Words(" 首：完成 "_gbk) + QString::number(counts.done) +
                 Words("，已有 "_gbk) + QString::number(counts.alreadyThere) + Words("，失败 "_gbk) +
                 QString::number(counts.failed);
  if (counts.cancelled > 0) text += Words("，已取消 "_gbk) + QString::number(counts.cancelled);
  return text;
}

QueueWindow::QueueWindow(QueueWindowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setWindowTitle(Words("批量下载"_gbk));
  setAcceptDrops(true);
  resize(640, 420);
  QSettings settings;
  // With no saved folder, the download panel's folder is used.
  folder_ = settings.value(kFolderKey, DownloadPanel::Folder()).toString();

  SongQueueOptions queueOptions;
  queueOptions.connectTo = options_.connectTo;
  queueOptions.jobs = options_.jobs;
  queueOptions.rate = options_.rate;
  // An empty listFolder option means the writable application config folder.
  const QString listFolder = options_.listFolder.isEmpty()
                                 ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                 : options_.listFolder;
  queueOptions.listFolder = QStringToUtf8(listFolder);
  // The queue exists before any widget, and ApplyChoices later reads the widgets, so the order of
  // the steps below matters.
  queue_ = std::make_unique<SongQueue>(queueOptions);

  // The choices for the whole list.
  folderLabel_ = new QLabel(this);
  folderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  folderButton_ = new QPushButton(Words("保存到…"_gbk), this);
  template_ = new QLineEdit(settings.value(kTemplateKey, DownloadPanel::NameTemplate()).toString(), this);
  template_->setToolTip(Words("文件名模板：{name} 歌名，{singer} 演唱，/ 分出文件夹"_gbk));
  lyrics_ = new QCheckBox(Words("歌词"_gbk), this);
  lyrics_->setChecked(settings.value(kLyricsKey, false).toBool());
  tags_ = new QCheckBox(Words("写入标签"_gbk), this);
  tags_->setChecked(settings.value(kTagsKey, true).toBool());
  watch_ = new QCheckBox(Words("监视剪贴板"_gbk), this);
  watch_->setChecked(settings.value(kWatchKey, false).toBool());
  watch_->setToolTip(Words("复制的文字里有歌曲地址时，把它们加入列表"_gbk));

  model_ = new QueueModel(this);
  table_ = new QTableView(this);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // The row height is the font height plus 6 pixels.
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  table_->horizontalHeader()->setSectionResizeMode(kSongColumn, QHeaderView::Stretch);
  table_->setColumnWidth(kNumberColumn, 48);
  table_->setColumnWidth(kStateColumn, 190);
  table_->setColumnWidth(kProgressColumn, 130);
  table_->setColumnWidth(kSizeColumn, 80);
  table_->setWordWrap(false);
  // An address keeps its song number in sight.
  table_->setTextElideMode(Qt::ElideMiddle);

  summary_ = new QLabel(this);
  summary_->setObjectName("summary");
  message_ = new MessageLine(this);
  message_->setObjectName("message");
  pause_ = new QPushButton(Words("暂停全部"_gbk), this);
  cancel_ = new QPushButton(Words("取消"_gbk), this);
  cancel_->setToolTip(Words("取消选中的歌曲；没有选中时取消全部。已下载的部分留作 .part"_gbk));
  retry_ = new QPushButton(Words("重试失败的"_gbk), this);
  open_ = new QPushButton(Words("打开文件夹"_gbk), this);
  copyFailed_ = new QPushButton(Words("复制失败的地址"_gbk), this);

  auto* choices = new QHBoxLayout;
  choices->addWidget(folderButton_);
  choices->addWidget(folderLabel_, 1);
  auto* naming = new QHBoxLayout;
  naming->addWidget(new QLabel(Words("文件名："_gbk), this));
  naming->addWidget(template_, 1);
  naming->addWidget(lyrics_);
  naming->addWidget(tags_);
  naming->addWidget(watch_);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {pause_, cancel_, retry_, open_, copyFailed_}) buttons->addWidget(button);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addLayout(naming);
  layout->addWidget(table_, 1);
  layout->addWidget(summary_);
  layout->addWidget(message_);
  layout->addLayout(buttons);

  connect(folderButton_, &QPushButton::clicked, this, &QueueWindow::ChooseFolder);
  connect(template_, &QLineEdit::editingFinished, this, &QueueWindow::ApplyChoices);
  connect(lyrics_, &QCheckBox::toggled, this, &QueueWindow::ApplyChoices);
  connect(tags_, &QCheckBox::toggled, this, &QueueWindow::ApplyChoices);
  // Turning the watch on or off records the current clipboard, so ClipboardChanged reacts only to
  // text copied afterwards.
  connect(watch_, &QCheckBox::toggled, this, [this](bool on) {
    QSettings().setValue(kWatchKey, on);
    lastClipboard_ = QApplication::clipboard()->text();  // only what is copied from now on
  });
  connect(pause_, &QPushButton::clicked, this, &QueueWindow::TogglePause);
  connect(cancel_, &QPushButton::clicked, this, &QueueWindow::CancelChosen);
  connect(retry_, &QPushButton::clicked, this, &QueueWindow::RetryFailed);
  connect(open_, &QPushButton::clicked, this, [this] {
    // A supplied openFolder callback replaces the desktop service.
    if (options_.openFolder) return options_.openFolder(folder_);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder_));
  });
  connect(copyFailed_, &QPushButton::clicked, this, &QueueWindow::CopyFailedAddresses);
  // The clipboard signal is always connected; ClipboardChanged itself checks the watch box.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &QueueWindow::ClipboardChanged);
  // Recording the clipboard here keeps whatever was copied before the window opened from being
  // added.
  lastClipboard_ = QApplication::clipboard()->text();
  connect(&refresh_, &QTimer::timeout, this, &QueueWindow::Refresh);
  refresh_.start(kRefreshMillis);

  // Options are applied before LoadList, so that loaded songs run with the folder and template.
  ApplyChoices();
  // Songs left unfinished last time wait for 继续.
  std::string error;
  // A list that cannot be read is only reported; the window still opens with an empty list.
  if (!queue_->LoadList(&error)) {
    message_->setText(Words("上次的下载列表无法读取："_gbk) + Utf8ToQString(error));
  }
  const SongQueueCounts counts = CountSongs(queue_->Snapshot());
  // Songs left waiting from last time are paused at once. pausedByUser_ makes the button read 继续
  // and lets the window close without asking.
  if (counts.waiting > 0) {
    queue_->PauseAll();
    pausedByUser_ = true;
    message_->setText(QString::number(counts.waiting) +
                      Words(" 首上次没有下载完，按“继续”接着下载"_gbk));
  }
  Refresh();
}

// Resets the queue at the start of the destructor, while the timer and widgets still exist.
QueueWindow::~QueueWindow() { queue_.reset(); }

QString QueueWindow::Folder() const { return folder_; }

// Sets the folder for this list only; kFolderKey is left unchanged.
void QueueWindow::UseFolder(const QString& folder) {
  folder_ = folder;
  ApplyChoices();
}

void QueueWindow::ApplyChoices() {
  SongQueueOptions options = queue_->Options();
  const std::string nameTemplate = QStringToUtf8(template_->text());
  const std::string problem = CheckNameTemplate(nameTemplate);
  // With an invalid template the queue keeps its previous template and the message says why. The
  // folder, lyrics and tags are still applied. The template is saved only when it is valid.
  if (!problem.empty()) {
    message_->setText(Words("文件名模板不可用："_gbk) + NameTemplateProblemText(problem));
  } else {
    options.nameTemplate = nameTemplate;
    QSettings().setValue(kTemplateKey, template_->text());
  }
  options.directory = QStringToUtf8(folder_);
  options.lyrics = lyrics_->isChecked();
  options.tags = tags_->isChecked();
  queue_->SetOptions(options);
  QSettings settings;
  settings.setValue(kLyricsKey, lyrics_->isChecked());
  settings.setValue(kTagsKey, tags_->isChecked());
  folderLabel_->setText(QDir::toNativeSeparators(folder_));
}

void QueueWindow::ChooseFolder() {
  const QString chosen = QFileDialog::getExistingDirectory(this, Words("保存到"_gbk), folder_);
  // An empty result means the dialog was cancelled, and nothing changes.
  if (chosen.isEmpty()) return;
  folder_ = chosen;
  QSettings().setValue(kFolderKey, chosen);
  ApplyChoices();
}

int QueueWindow::AddText(const QString& text) {
  const SongAddresses found = ExtractSongAddresses(QStringToUtf8(text));
  QString others;
  if (found.others > 0) {
    others = Words("另有 "_gbk) + QString::number(found.others) +
             Words(" 个地址不是 "_gbk) + SiteDomain() + Words(" 的歌曲页面，已略过"_gbk);
  }
  if (found.addresses.empty()) {
    message_->setText(Words("没有找到歌曲地址（形如 http://yc."_gbk) + SiteDomain() +
                      Words("/12345.html）"_gbk) + (others.isEmpty() ? QString() : Words("；"_gbk) + others));
    return 0;
  }
  const int added = queue_->Add(found.addresses);
  // Repeats are addresses the queue did not take plus duplicates inside the text. For example, 5
  // addresses found, 2 duplicates and 3 added gives 5 - 3 + 2 = 4.
  const int repeated = static_cast<int>(found.addresses.size()) - added + found.duplicates;
  QString line = Words("加入 "_gbk) + QString::number(added) + Words(" 首"_gbk);
  if (repeated > 0) line += Words("（"_gbk) + QString::number(repeated) + Words(" 个重复的地址只算一次）"_gbk);
  if (!others.isEmpty()) line += Words("；"_gbk) + others;
  // A list that cannot start says why after what was added.
  if (added > 0 && !StartOrResume()) line += Words("。"_gbk) + message_->text();
  message_->setText(line);
  Refresh();
  // Adding from the clipboard watch or a drop on the main window brings up a hidden window.
  if (!isVisible()) show();
  return added;
}

void QueueWindow::ShowStartError(const std::string& error) {
  // The folder's problem in words, the folder as it is.
  message_->setText(Words("无法开始下载："_gbk) + ToQString(SongFailureWords(error)) + Words("："_gbk) +
                    QDir::toNativeSeparators(folder_));
  // The raw error stays in the tooltip, and the line shows it in words.
  message_->setToolTip(Utf8ToQString(error));
}

// A failed start sets pausedByUser_, so the button offers 继续. A successful start clears
// fullDiskShown_, so a later full disk is reported again.
bool QueueWindow::StartOrResume() {
  std::string error;
  if (!queue_->Start(&error)) {
    ShowStartError(error);
    pausedByUser_ = true;
    return false;
  }
  pausedByUser_ = false;
  fullDiskShown_ = false;
  queue_->Resume();
  Refresh();
  return true;
}

void QueueWindow::TogglePause() {
  // The list counts as paused when either the queue or the user paused it, and the press resumes
  // it.
  if (queue_->Paused() || pausedByUser_) {
    StartOrResume();
  } else {
    pausedByUser_ = true;
    queue_->PauseAll();
    message_->setText(Words("已暂停：下载到一半的歌曲留作 .part，按“继续”接着下载"_gbk));
  }
  Refresh();
}

void QueueWindow::CancelChosen() {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  // With nothing selected everything is cancelled. Selected rows map to song numbers through the
  // model's last snapshot.
  if (rows.isEmpty()) {
    queue_->CancelAll();
  } else {
    for (const QModelIndex& row : rows) {
      queue_->Cancel(model_->Items()[static_cast<size_t>(row.row())].number);
    }
  }
  Refresh();
}

void QueueWindow::RetryFailed() {
  // The list restarts only when at least one song went back into the queue.
  if (queue_->RetryFailed() > 0) StartOrResume();
  Refresh();
}

void QueueWindow::CopyFailedAddresses() {
  QString lines;
  int count = 0;
  for (const SongQueueItem& item : model_->Items()) {
    if (item.state != SongState::kFailed) continue;
    lines += Utf8ToQString(item.address) + "\n";
    ++count;
  }
  if (count == 0) {
    message_->setText(Words("没有失败的歌曲"_gbk));
    return;
  }
  // Recording the text before setText makes ClipboardChanged see the same text and skip it.
  lastClipboard_ = lines;  // not added back by the clipboard watch
  QApplication::clipboard()->setText(lines);
  message_->setText(Words("已复制 "_gbk) + QString::number(count) + Words(" 个失败的地址"_gbk));
}

void QueueWindow::ClipboardChanged() {
  const QString text = QApplication::clipboard()->text();
  // Text equal to the last seen clipboard is ignored, including this window's own copies.
  if (!watch_->isChecked() || text == lastClipboard_) return;
  lastClipboard_ = text;
  // Only text holding song addresses is added, so ordinary copies leave the message line alone.
  if (!ExtractSongAddresses(QStringToUtf8(text)).addresses.empty()) AddText(text);
}

void QueueWindow::Refresh() {
  // While Revision() is zero the rows stay as they are. The summary and buttons still come from
  // the fresh snapshot.
  const std::uint64_t revision = queue_->Revision();
  std::vector<SongQueueItem> items = queue_->Snapshot();
  const SongQueueCounts counts = CountSongs(items);
  if (revision != 0) model_->Take(std::move(items));
  summary_->setText(SummaryText(counts));
  const bool paused = queue_->Paused() || pausedByUser_;
  pause_->setText(paused ? Words("继续"_gbk) : Words("暂停全部"_gbk));
  // Pause and cancel need a waiting or running song. Retry is also enabled for cancelled songs,
  // while copying needs failed ones.
  pause_->setEnabled(counts.waiting + counts.running > 0);
  retry_->setEnabled(counts.failed + counts.cancelled > 0);
  copyFailed_->setEnabled(counts.failed > 0);
  cancel_->setEnabled(counts.waiting + counts.running > 0);
  // The full-disk message appears once per stop. StartOrResume clears the flag, and pausedByUser_
  // makes the button read 继续.
  if (queue_->PausedForFullDisk() && !fullDiskShown_) {
    fullDiskShown_ = true;
    pausedByUser_ = true;
    message_->setText(Words("磁盘已满，列表已暂停。已保存的歌曲都在，下载到一半的留作 .part；"
                            "腾出空间后按“重试失败的”接着下载"_gbk));
  }
}

void QueueWindow::closeEvent(QCloseEvent* event) {
  const SongQueueCounts counts = CountSongs(queue_->Snapshot());
  // The question is asked only while songs run, or wait on a list that is not paused; a paused
  // list closes silently.
  if (counts.running > 0 || (counts.waiting > 0 && !queue_->Paused() && !pausedByUser_)) {
    const int unfinished = counts.running + counts.waiting;
    const bool close =
        options_.confirmClose
            ? options_.confirmClose(unfinished)
            : QMessageBox::question(
                  this, windowTitle(),
                  QString::number(unfinished) +
                      Words(" 首还没有下载完。关闭后下载到一半的歌曲留作 .part，"
                            "下次打开程序时按“继续”接着下载。\n要关闭吗？"_gbk)) == QMessageBox::Yes;
    if (!close) {
      event->ignore();
      return;
    }
  }
  // Every close that goes ahead pauses the list and saves it; a save error is dropped.
  queue_->PauseAll();
  pausedByUser_ = true;
  std::string ignored;
  queue_->SaveList(&ignored);
  QWidget::closeEvent(event);
}

namespace {

// Text of a drop or paste: plain text, else the links' addresses one a line.
QString TextOf(const QMimeData* data) {
  // Plain text wins over links; links are used only when there is no text or it is empty.
  if (data == nullptr) return {};
  if (data->hasText() && !data->text().isEmpty()) return data->text();
  QString lines;
  for (const QUrl& url : data->urls()) lines += url.toString() + "\n";
  return lines;
}

}  // namespace

void QueueWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText() || event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void QueueWindow::dropEvent(QDropEvent* event) {
  AddText(TextOf(event->mimeData()));
  event->acceptProposedAction();
}

QueueWindow* ProgramQueueWindow(const QueueWindowOptions& options) {
  // The QPointer becomes null when the window is deleted, so a later call builds a new one.
  // `options` counts only when the window is created.
  static QPointer<QueueWindow> window;
  if (window.isNull()) window = new QueueWindow(options);
  return window.data();
}

namespace {

// Watches the main window's address field and the window itself for text that holds
// several song addresses, and offers them to the queue window.
class BatchOffer final : public QObject {
 public:
  // Parented to the main window, so the offer lives and dies with it. The button covers the
  // rightmost 110 pixels of the status line, measured once here.
  BatchOffer(MainWindow* window, std::function<QueueWindow*()> queue)
      : QObject(window), window_(window), queue_(std::move(queue)) {
    address_ = static_cast<QLineEdit*>(window->Control(control_names::kAddress));
    button_ = new QPushButton(window);
    button_->setObjectName("batchDownload");
    const QRect status = window->StatusLine()->geometry();
    button_->setGeometry(status.right() - 110, status.top(), 110, status.height());
    button_->hide();
    connect(button_, &QPushButton::clicked, this, [this] { Accept(); });
    // textEdited fires only for user edits, so the setText calls below keep the offer standing.
    connect(address_, &QLineEdit::textEdited, this, [this] { Withdraw(); });
    address_->installEventFilter(this);
    window->installEventFilter(this);
    window->setAcceptDrops(true);
  }

  QPushButton* Button() const { return button_; }

  // Returning true swallows the event. A paste with two or more addresses and the address field's
  // context menu are handled here. Drags over the field or the window are accepted only when they
  // carry a song address.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == address_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
      return Offer(QApplication::clipboard()->mimeData());
    }
    if (watched == address_ && event->type() == QEvent::ContextMenu) {
      return ContextMenu(static_cast<QContextMenuEvent*>(event));
    }
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      if (!ExtractSongAddresses(QStringToUtf8(TextOf(drag->mimeData()))).addresses.empty()) {
        drag->acceptProposedAction();
        return true;
      }
      return false;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const SongAddresses found = ExtractSongAddresses(QStringToUtf8(TextOf(drop->mimeData())));
      if (found.addresses.empty()) return false;
      drop->acceptProposedAction();
      // A single dropped address goes straight into the field, and any standing offer is
      // withdrawn.
      if (found.addresses.size() == 1) {
        address_->setText(Utf8ToQString(found.addresses.front()));
        Withdraw();
      } else {
        Show(found, TextOf(drop->mimeData()));
      }
      return true;
    }
    return false;
  }

 private:
  // A paste of two or more song addresses: the first goes into the field, the rest are
  // offered. Anything else pastes as usual.
  bool Offer(const QMimeData* data) {
    const QString text = TextOf(data);
    const SongAddresses found = ExtractSongAddresses(QStringToUtf8(text));
    // Fewer than two addresses lets the field paste as usual.
    if (found.addresses.size() < 2) return false;
    address_->setText(Utf8ToQString(found.addresses.front()));
    Show(found, text);
    return true;
  }

  void Show(const SongAddresses& found, const QString& text) {
    pending_ = text;
    const int count = static_cast<int>(found.addresses.size());
    button_->setText(Words("批量下载 "_gbk) + QString::number(count) + Words(" 首"_gbk));
    QString note = Words("找到 "_gbk) + QString::number(count) + Words(" 个歌曲地址"_gbk);
    if (found.duplicates > 0) {
      note += Words("（另有 "_gbk) + QString::number(found.duplicates) + Words(" 个重复）"_gbk);
    }
    if (found.others > 0) {
      note += Words("，"_gbk) + QString::number(found.others) + Words(" 个其他地址不下载"_gbk);
    }
    window_->StatusLine()->setText(note);
    button_->show();
    button_->raise();
  }

  void Withdraw() {
    pending_.clear();
    button_->hide();
  }

  void Accept() {
    // pending_ is copied before Withdraw clears it.
    const QString text = pending_;
    Withdraw();
    if (text.isEmpty()) return;
    // The callback is asked for the queue window at click time, not at attach time.
    QueueWindow* queue = queue_();
    queue->AddText(text);
    queue->show();
    queue->raise();
    queue->activateWindow();
  }

  bool ContextMenu(QContextMenuEvent* event) {
    const QString text = QApplication::clipboard()->text();
    const SongAddresses found = ExtractSongAddresses(QStringToUtf8(text));
    if (found.addresses.size() < 2) return false;
    // The menu is deleted when this returns, and the batch action, parented to it, goes with it.
    std::unique_ptr<QMenu> menu(address_->createStandardContextMenu());
    auto* batch = new QAction(Words("粘贴并批量下载 "_gbk) + QString::number(found.addresses.size()) +
                                  Words(" 首"_gbk),
                              menu.get());
    connect(batch, &QAction::triggered, this, [this, text] {
      pending_ = text;
      Accept();
    });
    // The batch entry goes first with a separator after it. On an empty menu value() yields null,
    // and both are appended.
    menu->insertAction(menu->actions().value(0), batch);
    menu->insertSeparator(menu->actions().value(1));
    menu->exec(event->globalPos());
    return true;
  }

  MainWindow* window_;
  std::function<QueueWindow*()> queue_;
  QLineEdit* address_;
  QPushButton* button_;
  QString pending_;
};

}  // namespace

void AttachBatchDownload(MainWindow* window, std::function<QueueWindow*()> queue) {
  // Owned by the main window through its QObject parent.
  new BatchOffer(window, std::move(queue));
}

QPushButton* BatchDownloadButton(MainWindow* window) {
  // Looks only at the window's direct children and returns the first BatchOffer found.
  for (QObject* child : window->children()) {
    if (auto* offer = dynamic_cast<BatchOffer*>(child)) return offer->Button();
  }
  return nullptr;
}

}  // namespace lumivo::qt

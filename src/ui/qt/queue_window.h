// The Linux queue window: a list of songs over the song queue (download/song_queue.h),
// a row per song, the buttons that pause, cancel and retry it, and the folder, name
// template, lyrics and tags chosen once for the list and remembered. It adds nothing to
// how a song is fetched or named: the queue does that for every face.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/song_queue.h"
#include "http/connect_to.h"
#include "ui/qt/message_line.h"

class QCheckBox;

namespace lumivo::qt {

class MainWindow;
class QueueModel;

struct QueueWindowOptions {
  std::optional<ConnectTo> connectTo;  // where the requests go, as --connect-to says
  int jobs = 4;        // songs at once, as lumivo-cli's --jobs
  double rate = 4;     // requests a second to one host, as lumivo-cli's --rate
  // The folder the list is kept in; empty: the program's settings folder.
  QString listFolder;
  // Asked once when the window closes while songs are unfinished; true closes. Empty: a
  // question box. Tests answer it.
  std::function<bool(int unfinished)> confirmClose;
  // Opens a folder in the file manager; empty: QDesktopServices.
  std::function<void(const QString& folder)> openFolder;
};

class QueueWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit QueueWindow(QueueWindowOptions options = {}, QWidget* parent = nullptr);
  // Stops the list: unfinished songs keep their .part and the list stays in its folder.
  ~QueueWindow() override;

  // Adds the song addresses found in `text` (duplicates and other sites' addresses
  // counted and named in the message line) and starts them. Returns how many were added.
  int AddText(const QString& text);
  // The folder for this list only, not remembered (lumivo --download-list -o).
  void UseFolder(const QString& folder);
  // Reads the queue's snapshot into the rows and the summary now; a timer does it ten
  // times a second while the window is open.
  void Refresh();

  SongQueue& Queue() { return *queue_; }
  QTableView* Table() const { return table_; }
  QLabel* Summary() const { return summary_; }
  MessageLine* Message() const { return message_; }
  QPushButton* PauseButton() const { return pause_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* RetryButton() const { return retry_; }
  QPushButton* OpenFolderButton() const { return open_; }
  QPushButton* CopyFailedButton() const { return copyFailed_; }
  QCheckBox* WatchClipboardBox() const { return watch_; }
  QString Folder() const;
  // The summary's text for a snapshot: "N 首：完成 a，已有 b，失败 c".
  static QString SummaryText(const SongQueueCounts& counts);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // False when the list could not start; the message line says why.
  bool StartOrResume();
  void TogglePause();
  void CancelChosen();
  void RetryFailed();
  void CopyFailedAddresses();
  void ChooseFolder();
  void ApplyChoices();
  void ClipboardChanged();
  void ShowStartError(const std::string& error);

  QueueWindowOptions options_;
  std::unique_ptr<SongQueue> queue_;
  QueueModel* model_;
  QTableView* table_;
  QLabel* summary_;
  MessageLine* message_;
  QLabel* folderLabel_;
  QPushButton* folderButton_;
  QLineEdit* template_;
  QCheckBox* lyrics_;
  QCheckBox* tags_;
  QCheckBox* watch_;
  QPushButton* pause_;
  QPushButton* cancel_;
  QPushButton* retry_;
  QPushButton* open_;
  QPushButton* copyFailed_;
  QTimer refresh_;
  QString folder_;            // for this list; remembered unless given by UseFolder
  bool pausedByUser_ = false; // the list waits for 继续
  bool fullDiskShown_ = false;
  QString lastClipboard_;
};

// The program's one queue window, made on first use with `options`; the program
// deletes it when its event loop ends, which stops the list and keeps it.
QueueWindow* ProgramQueueWindow(const QueueWindowOptions& options = {});

// Song addresses found in a paste or a drop, with the counts the message names.
struct PastedSongs {
  std::vector<std::string> addresses;
  int others = 0;
};

// Makes the main window offer "批量下载 N 首" when text holding two or more song
// addresses is pasted into its address field (Ctrl+V or the context menu) or text or
// links are dropped on it: the field keeps the first address, and the offer, with the
// counts, stands in the status row until the address changes. `queue` gives the queue
// window the songs go to.
void AttachBatchDownload(MainWindow* window, std::function<QueueWindow*()> queue);

// The offer's button in `window`, or null when none is attached.
QPushButton* BatchDownloadButton(MainWindow* window);

}  // namespace lumivo::qt

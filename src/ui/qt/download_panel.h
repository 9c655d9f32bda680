// The preview's download row: saves the analysed song and its lyrics with the same
// names, .part files and resume rules as lumivo-cli download, into the user's Music folder or a
// folder the user picked once (remembered in the program's settings), with a progress
// bar, the speed and the time left. Cancel keeps the .part for the next download.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "analysis/analyze.h"
#include "analysis/song_facts.h"
#include "download/song_download.h"
#include "http/request.h"
#include "text/text.h"
#include "ui/qt/message_line.h"

namespace lumivo::qt {

struct DownloadSettings {
  std::optional<ConnectTo> connectTo;  // where the requests go, as --connect-to says
  ModeBox mode = ModeBox::kAuto;       // the box the song was analysed with
  std::string pageAddress;             // the song page's, for the tags
};

class DownloadPanel final : public QWidget {
  Q_OBJECT
 public:
  // `facts` are the analysed song's: the download reads them and analyses nothing again.
  DownloadPanel(SongFacts facts, DownloadSettings settings, QWidget* parent);
  ~DownloadPanel() override;  // cancels a running download and waits for it

  QPushButton* DownloadButton() const { return download_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* FolderButton() const { return folder_; }
  QProgressBar* Progress() const { return progress_; }
  // Up to two lines: where the song goes, how fast and how long; at the end, what
  // happened, with the whole saved name or reason.
  MessageLine* Info() const { return info_; }
  bool Running() const { return worker_ != nullptr; }

  // The folder downloads go to: the remembered one, or the user's Music folder.
  static QString Folder();
  static void RememberFolder(const QString& folder);
  // The file name template: the remembered one, or "{name} - {singer}".
  static QString NameTemplate();
  static void RememberNameTemplate(const QString& nameTemplate);
  // The second step of 保存到…: asks for the file name template, its fields explained
  // and what it makes of this song shown as it is typed; remembers a usable one.
  void AskNameTemplate();

 signals:
  void finished(const lumivo::SongDownloadResult& result);

 private:
  void Start();
  void ChooseFolder();
  void ShowProgress(const TransferProgress& progress);
  void Finish(const SongDownloadResult& result);

  SongFacts facts_;
  DownloadSettings settings_;
  QPushButton* download_;
  QPushButton* cancel_;
  QPushButton* folder_;
  QProgressBar* progress_;
  MessageLine* info_;
  std::atomic<bool> cancelled_{false};
  std::unique_ptr<std::thread> worker_;
  QElapsedTimer clock_;
};

// Why a download failed, in the window's Chinese, from SongDownloadResult::message
// (lumivo-cli's English line): "服务器返回 404" for an error answer, "无法写入文件", ….
QString DownloadFailureText(const std::string& message);
// Why CheckNameTemplate refused a template, in Chinese; empty for "" (no problem).
QString NameTemplateProblemText(const std::string& error);
// "这首歌将存为：小雨/青石巷（翻唱）.mp3" for a usable template, the problem otherwise.
QString NameTemplateExample(const QString& nameTemplate, const SongFacts& facts);

// "1.5 MiB/s", "320.0 KiB/s", "12 B/s": the byte counts of lumivo-cli's progress line.
QString FormatSpeed(double bytesPerSecond);
// "剩余 1:05", "剩余 0:03"; empty when unknown.
QString FormatTimeLeft(double seconds);

}  // namespace lumivo::qt

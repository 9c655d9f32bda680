// The preview on Linux: caption and lyrics as the Windows preview, in place of its web
// strip a player that works, streaming the song from its address, and below the lyrics
// a download row.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <string>
#include <vector>

#include "analysis/session.h"
#include "text/text.h"
#include "ui/qt/download_panel.h"
#include "ui/qt/song_player.h"

namespace lumivo::qt {

class PreviewWindow final : public QWidget {
  Q_OBJECT
 public:
  // PreparePreview runs here, before the window is shown. The player streams the
  // external link, or the download address when the analysis found no link.
  PreviewWindow(AnalysisSession* session, QWidget* owner, DownloadSettings download = {});

  QWidget* Control(const char* name) const;
  SongPlayer* Player() { return &player_; }
  QPushButton* PlayButton() const { return play_; }
  QSlider* PositionSlider() const { return position_; }
  QSlider* VolumeSlider() const { return volume_; }
  QLabel* TimeLabel() const { return time_; }
  // One line: why the song cannot be played, or what the download is doing.
  MessageLine* StatusLine() const { return status_; }
  DownloadPanel* Download() const { return download_; }
  // The address the player streams.
  const Text& SongAddress() const { return songAddress_; }

 signals:
  // The lyrics box holds the cleaned lyrics.
  void lyricsShown();

 private:
  void ShowLyrics(std::string markup);
  void BuildPlayer(QWidget* strip);
  void ShowTime();
  void ShowPlayerError();

  AnalysisSession* session_;
  std::vector<QWidget*> controls_;
  Text songAddress_;
  SongPlayer player_;
  QPushButton* play_ = nullptr;
  QSlider* position_ = nullptr;
  QSlider* volume_ = nullptr;
  QLabel* time_ = nullptr;
  MessageLine* status_ = nullptr;
  DownloadPanel* download_ = nullptr;
};

// The external link, or the download address when there is no link.
const Fact& PlayerSource(const SongFacts& facts);
// "无法播放：" and the reason, in Chinese, for a player's error.
QString PlayerErrorText(SongPlayer::Error error);

// "m:ss" for a position in milliseconds; negative counts as zero.
QString FormatPlayTime(qint64 milliseconds);

}  // namespace lumivo::qt

#include "ui/qt/preview_window.h"

#include <QPlainTextEdit>
#include <QStyle>
#include <QUrl>

#include "download/lyrics.h"
#include "text/encoding.h"
#include "ui/actions.h"
#include "ui/qt/described_controls.h"
#include "ui/qt/qt_text.h"
#include "ui/window_description.h"

namespace lumivo::qt {
namespace {

using namespace literals;

// Inside the strip that the table gives the browser box (360 x 27).
constexpr QRect kPlayButton{0, 0, 30, 27};
constexpr QRect kPositionSlider{34, 0, 170, 27};
constexpr QRect kTimeLabel{208, 0, 82, 27};
constexpr QRect kVolumeSlider{292, 0, 66, 27};

// Under the lyrics: the status line, then the download row.
constexpr int kExtraHeight = 70;
constexpr QRect kStatusLine{4, 272, 355, 18};
constexpr QRect kDownloadPanel{4, 294, 355, 46};

}  // namespace

QString FormatPlayTime(qint64 milliseconds) {
  const qint64 seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

PreviewWindow::PreviewWindow(AnalysisSession* session, QWidget* owner, DownloadSettings download)
    : QWidget(owner), session_(session) {
  SetUpWindow(kPreviewWindow, this, kExtraHeight);
  controls_ = CreateControls(kPreviewWindow, this, [](int) {});
  status_ = new QLabel(this);
  status_->setObjectName("status");
  status_->setGeometry(kStatusLine);

  const PreviewContent content = PreparePreview(session_);
  setWindowTitle(ToQString(content.caption));
  // For people, as the lyrics file has them: line breaks for every line-break tag, no
  // other tags, character references decoded.
  static_cast<QPlainTextEdit*>(Control(control_names::kLyrics))
      ->setPlainText(Utf8ToQString(LyricsPlainText(GbkToUtf8(session_->LyricsMarkup))));
  songAddress_ = session_->facts.externalLink.gbk;
  BuildPlayer(Control(control_names::kBrowser));
  download_ = new DownloadPanel(session_->facts, std::move(download), this);
  download_->setGeometry(kDownloadPanel);
}

QWidget* PreviewWindow::Control(const char* name) const {
  const int i = FindControl(kPreviewWindow, name);
  return i < 0 ? nullptr : controls_[static_cast<std::size_t>(i)];
}

void PreviewWindow::BuildPlayer(QWidget* strip) {
  play_ = new QPushButton(strip);
  play_->setObjectName("play");
  play_->setGeometry(kPlayButton);
  play_->setAutoDefault(false);
  play_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  position_ = new QSlider(Qt::Horizontal, strip);
  position_->setObjectName("position");
  position_->setGeometry(kPositionSlider);
  position_->setRange(0, 0);
  time_ = new QLabel(FormatPlayTime(0) + " / " + FormatPlayTime(0), strip);
  time_->setObjectName("time");
  time_->setGeometry(kTimeLabel);
  time_->setAlignment(Qt::AlignCenter);
  volume_ = new QSlider(Qt::Horizontal, strip);
  volume_->setObjectName("volume");
  volume_->setGeometry(kVolumeSlider);
  volume_->setRange(0, 100);
  volume_->setValue(80);
  volume_->setToolTip(ToQString("音量"_gbk));
  audio_.setVolume(0.8f);

  player_.setAudioOutput(&audio_);
  connect(play_, &QPushButton::clicked, this, [this] {
    if (player_.playbackState() == QMediaPlayer::PlayingState) {
      player_.pause();
    } else {
      player_.play();
    }
  });
  connect(&player_, &QMediaPlayer::playbackStateChanged, this, [this](auto state) {
    play_->setIcon(style()->standardIcon(state == QMediaPlayer::PlayingState
                                             ? QStyle::SP_MediaPause
                                             : QStyle::SP_MediaPlay));
  });
  connect(&player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
    position_->setRange(0, static_cast<int>(duration));
    ShowTime();
  });
  connect(&player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
    if (!position_->isSliderDown()) position_->setValue(static_cast<int>(position));
    ShowTime();
  });
  // A drag seeks once, where it ends; a click or a key seeks at once.
  connect(position_, &QSlider::sliderReleased, this,
          [this] { player_.setPosition(position_->value()); });
  connect(position_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove) {
      player_.setPosition(position_->sliderPosition());
    }
  });
  connect(volume_, &QSlider::valueChanged, this,
          [this](int value) { audio_.setVolume(static_cast<float>(value) / 100.0f); });
  connect(&player_, &QMediaPlayer::errorOccurred, this, [this] { ShowPlayerError(); });
  connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](auto status) {
    if (status == QMediaPlayer::InvalidMedia) ShowPlayerError();
  });

  // The Windows preview's player starts by itself; so does this one.
  // The address as the page wrote it: what GBK lacks stays in it.
  player_.setSource(QUrl(Utf8ToQString(session_->facts.externalLink.utf8)));
  player_.play();
}

void PreviewWindow::ShowTime() {
  time_->setText(FormatPlayTime(player_.position()) + " / " + FormatPlayTime(player_.duration()));
}

void PreviewWindow::ShowPlayerError() {
  QString why = player_.errorString();
  if (why.isEmpty()) why = ToQString("不是可以播放的音频"_gbk);
  status_->setText(ToQString("无法播放："_gbk) + why);
  status_->setToolTip(status_->text());
}

}  // namespace lumivo::qt

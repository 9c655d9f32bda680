#include "ui/qt/preview_window.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QUrl>

#include <thread>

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
constexpr int kExtraHeight = 84;
constexpr QRect kStatusLine{4, 272, 355, 18};
constexpr QRect kDownloadPanel{4, 294, 355, 60};

// The position bar's keys: arrows move five seconds, Page keys thirty.
constexpr int kSeekStepMilliseconds = 5000;
constexpr int kSeekPageMilliseconds = 30000;

// Qt 6.4's GStreamer player now and then stands still after a seek, paused or playing,
// from a file as from the network: "playing", no sound, the position frozen (the sound
// server got one short buffer and nothing after it). It also drops a seek made just
// before play. Checked this often; after this many checks without the expected move
// the seek is made again, or the player reloaded.
constexpr int kStallCheckMilliseconds = 500;
constexpr int kStallChecks = 3;
// A position this close to where a seek sent the player shows that the seek was made.
constexpr qint64 kSeekLandedMilliseconds = 2000;

// A click on a bar (position or volume) jumps to the clicked point, as players do,
// instead of Qt's page step towards it.
class ClickJumpStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// Why the player could not play, for people; the player's own text is English.
struct PlayerErrorWords {
  QMediaPlayer::Error error;
  const char* words;  // GBK
};
constexpr PlayerErrorWords kPlayerErrorWords[] = {
    {QMediaPlayer::ResourceError, "读不到这首歌（地址无效，或服务器没有给出歌曲）"_gbk},
    {QMediaPlayer::FormatError, "这不是可以播放的音频"_gbk},
    {QMediaPlayer::NetworkError, "网络出错，歌曲没有传完"_gbk},
    {QMediaPlayer::AccessDeniedError, "服务器拒绝访问这首歌"_gbk},
};

}  // namespace

const Fact& PlayerSource(const SongFacts& facts) {
  return facts.externalLink.utf8.empty() ? facts.downloadAddress : facts.externalLink;
}

QString PlayerErrorText(QMediaPlayer::Error error) {
  for (const PlayerErrorWords& entry : kPlayerErrorWords) {
    if (entry.error == error) return ToQString(ConcatText({"无法播放："_gbk, entry.words}));
  }
  return ToQString("无法播放：这首歌不能播放"_gbk);
}

QString FormatPlayTime(qint64 milliseconds) {
  const qint64 seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

PreviewWindow::PreviewWindow(AnalysisSession* session, QWidget* owner, DownloadSettings download)
    : QWidget(owner), session_(session) {
  SetUpWindow(kPreviewWindow, this, kExtraHeight);
  // Over the window it was opened from: with two screens, or a moved main window, the
  // screen's centre may be far from where the user looks.
  if (owner != nullptr) move(owner->frameGeometry().center() - rect().center());
  controls_ = CreateControls(kPreviewWindow, this, [](int) {});
  status_ = new MessageLine(this);
  status_->setObjectName("status");
  status_->setGeometry(kStatusLine);
  status_->setWordWrap(true);

  const PreviewContent content = PreparePreview(session_);
  setWindowTitle(ToQString(content.caption));
  ShowLyrics(GbkToUtf8(session_->LyricsMarkup));
  songAddress_ = PlayerSource(session_->facts).gbk;
  BuildPlayer(Control(control_names::kBrowser));
  if (download.pageAddress.empty()) download.pageAddress = GbkToUtf8(session_->SongPageAddress);
  download_ = new DownloadPanel(session_->facts, std::move(download), this);
  download_->setGeometry(kDownloadPanel);
}

// For people, as the lyrics file has them: line breaks for every line-break tag, no other
// tags, character references decoded. Cleaned on a thread of its own, so that a page's
// megabytes of lyrics never hold the window; the text arrives through the event loop,
// and not at all once the preview is gone.
void PreviewWindow::ShowLyrics(std::string markup) {
  QPointer<PreviewWindow> self(this);
  std::thread([self, markup = std::move(markup)] {
    QString text = Utf8ToQString(LyricsPlainText(markup));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, text = std::move(text)] {
          if (self == nullptr) return;
          static_cast<QPlainTextEdit*>(self->Control(control_names::kLyrics))->setPlainText(text);
          emit self->lyricsShown();
        },
        Qt::QueuedConnection);
  }).detach();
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
  position_->setSingleStep(kSeekStepMilliseconds);
  position_->setPageStep(kSeekPageMilliseconds);
  auto* jump = new ClickJumpStyle;
  jump->setParent(position_);
  position_->setStyle(jump);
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
  auto* volumeJump = new ClickJumpStyle;
  volumeJump->setParent(volume_);
  volume_->setStyle(volumeJump);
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
          [this] { Seek(position_->value()); });
  connect(position_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove) {
      Seek(position_->sliderPosition());
    }
  });
  connect(volume_, &QSlider::valueChanged, this,
          [this](int value) { audio_.setVolume(static_cast<float>(value) / 100.0f); });
  stallCheck_.setInterval(kStallCheckMilliseconds);
  connect(&stallCheck_, &QTimer::timeout, this, [this] { CheckForStall(); });
  stallCheck_.start();
  connect(&player_, &QMediaPlayer::errorOccurred, this, [this] { ShowPlayerError(); });
  connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](auto status) {
    if (status == QMediaPlayer::InvalidMedia) ShowPlayerError();
  });

  // The Windows preview's player starts by itself; so does this one.
  // The address as the page wrote it: what GBK lacks stays in it.
  player_.setSource(QUrl(Utf8ToQString(PlayerSource(session_->facts).utf8)));
  player_.play();
}

void PreviewWindow::Seek(qint64 milliseconds) {
  seekTarget_ = milliseconds;
  seekChecks_ = 0;
  // A player that is being started again goes where the user asked once loaded.
  if (resumeAt_ >= 0) {
    resumeAt_ = milliseconds;
    return;
  }
  player_.setPosition(milliseconds);
}

void PreviewWindow::CheckForStall() {
  const QMediaPlayer::MediaStatus status = player_.mediaStatus();
  // A reloaded player goes back to its place once it plays again; a seek while it still
  // loads is lost, and its status changes come too early to tell.
  if (resumeAt_ >= 0 && player_.duration() > 0 &&
      (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)) {
    const qint64 at = resumeAt_;
    resumeAt_ = -1;
    player_.setPosition(at);
    return;
  }
  const qint64 position = player_.position();
  const bool shouldMove = player_.playbackState() == QMediaPlayer::PlayingState &&
                          (status == QMediaPlayer::BufferedMedia ||
                           status == QMediaPlayer::LoadedMedia) &&
                          !position_->isSliderDown() && resumeAt_ < 0;
  if (!shouldMove) {
    stallPosition_ = position;
    stallChecks_ = 0;
    seekChecks_ = 0;
    return;
  }
  // Only a player that plays on near the target shows that the seek was made: paused,
  // and for a moment after play, it reports the target whether or not it went there.
  if (seekTarget_ >= 0 && position != stallPosition_ &&
      qAbs(position - seekTarget_) < kSeekLandedMilliseconds &&
      qAbs(stallPosition_ - seekTarget_) < kSeekLandedMilliseconds) {
    seekTarget_ = -1;
  }
  // Playing on from elsewhere: the seek was lost (play started before it was done).
  if (seekTarget_ >= 0 && position != stallPosition_) {
    stallPosition_ = position;
    stallChecks_ = 0;
    if (++seekChecks_ < kStallChecks) return;
    seekChecks_ = 0;
    ++restarts_;
    player_.setPosition(seekTarget_);
    return;
  }
  if (position != stallPosition_) {
    stallPosition_ = position;
    stallChecks_ = 0;
    return;
  }
  if (++stallChecks_ < kStallChecks) return;
  stallChecks_ = 0;
  ++restarts_;
  // Neither a seek nor pause and play unblocks it reliably; a fresh pipeline does, and
  // it takes up the song where it stood, or where it was sent, once loaded (above).
  resumeAt_ = seekTarget_ >= 0 ? seekTarget_ : position;
  const QUrl source = player_.source();
  player_.setSource(QUrl());
  player_.setSource(source);
  player_.play();
}

void PreviewWindow::ShowTime() {
  time_->setText(FormatPlayTime(player_.position()) + " / " + FormatPlayTime(player_.duration()));
}

void PreviewWindow::ShowPlayerError() {
  // The player's own words stay in the tool tip for whoever reports the fault.
  const QMediaPlayer::Error error =
      player_.error() == QMediaPlayer::NoError ? QMediaPlayer::FormatError : player_.error();
  status_->setText(PlayerErrorText(error));
  status_->setToolTip(player_.errorString());
  // Nothing plays: the button offers to try again.
  player_.stop();
  play_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
}

}  // namespace lumivo::qt

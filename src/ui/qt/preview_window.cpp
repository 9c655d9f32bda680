#include "ui/qt/preview_window.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>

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
  SongPlayer::Error error;
  const char* words;  // GBK
};
constexpr PlayerErrorWords kPlayerErrorWords[] = {
    {SongPlayer::Error::kResource, "读不到这首歌（地址无效，或服务器没有给出歌曲）"_gbk},
    {SongPlayer::Error::kFormat, "这不是可以播放的音频"_gbk},
    {SongPlayer::Error::kNetwork, "网络出错，歌曲没有传完"_gbk},
    {SongPlayer::Error::kAccessDenied, "服务器拒绝访问这首歌"_gbk},
};

}  // namespace

const Fact& PlayerSource(const SongFacts& facts) {
  return facts.externalLink.utf8.empty() ? facts.downloadAddress : facts.externalLink;
}

QString PlayerErrorText(SongPlayer::Error error) {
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
  player_.SetVolume(0.8);

  connect(play_, &QPushButton::clicked, this, [this] {
    if (player_.PlaybackState() == SongPlayer::State::kPlaying) {
      player_.Pause();
      return;
    }
    // A second try: the first one's reason goes, unless the download wrote over it.
    if (player_.LastError() != SongPlayer::Error::kNone &&
        status_->text() == PlayerErrorText(player_.LastError())) {
      status_->setText({});
      status_->setToolTip({});
    }
    player_.Play();
  });
  connect(&player_, &SongPlayer::stateChanged, this, [this](SongPlayer::State state) {
    play_->setIcon(style()->standardIcon(state == SongPlayer::State::kPlaying
                                             ? QStyle::SP_MediaPause
                                             : QStyle::SP_MediaPlay));
  });
  connect(&player_, &SongPlayer::durationChanged, this, [this](qint64 duration) {
    position_->setRange(0, static_cast<int>(duration));
    ShowTime();
  });
  connect(&player_, &SongPlayer::positionChanged, this, [this](qint64 position) {
    if (!position_->isSliderDown()) position_->setValue(static_cast<int>(position));
    ShowTime();
  });
  // A drag seeks once, where it ends; a click or a key seeks at once.
  connect(position_, &QSlider::sliderReleased, this, [this] { player_.Seek(position_->value()); });
  connect(position_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove) player_.Seek(position_->sliderPosition());
  });
  connect(volume_, &QSlider::valueChanged, this,
          [this](int value) { player_.SetVolume(static_cast<double>(value) / 100.0); });
  connect(&player_, &SongPlayer::failed, this, [this] { ShowPlayerError(); });

  // The Windows preview's player starts by itself; so does this one.
  // The address as the page wrote it: what GBK lacks stays in it.
  player_.Load(Utf8ToQString(PlayerSource(session_->facts).utf8));
  player_.Play();
}

void PreviewWindow::ShowTime() {
  time_->setText(FormatPlayTime(player_.Position()) + " / " + FormatPlayTime(player_.Duration()));
}

void PreviewWindow::ShowPlayerError() {
  // The player's own words stay in the tool tip for whoever reports the fault.
  status_->setText(PlayerErrorText(player_.LastError()));
  status_->setToolTip(player_.ErrorDetails());
}

}  // namespace lumivo::qt

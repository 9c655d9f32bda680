// The preview's player, offscreen, playing to a private PulseAudio server with a null
// sink, so that the sound really goes through a sound server and no card is needed:
// the demo site's song through the player's route, a song of silent MPEG frames, and a
// minute of rising tone whose pitch tells where the song stands, all served on loopback
// with ranges. What the sink plays is read back from its monitor.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStyle>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis_demo_site.h"
#include "file_answer.h"
#include "http/request.h"
#include "lumivo_config.h"
#include "servers/http_server.h"
#include "text/gbk_literal.h"
#include "ui/qt/player_route.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/qt_text.h"
#include "ui/window_description.h"

namespace lumivo::qt {
namespace {

using namespace literals;

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, mono, no padding: 417 bytes, 1152 samples.
// A frame whose side information is all zero decodes to silence.
constexpr int kFrameBytes = 417;
constexpr int kSamplesPerFrame = 1152;
constexpr int kSampleRate = 44100;

std::string SilentMp3(int frames) {
  std::string frame(kFrameBytes, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = '\xC0';
  std::string out;
  for (int i = 0; i < frames; ++i) out += frame;
  return out;
}

constexpr int kSongFrames = 306;  // 7.99 s
constexpr qint64 kSongMilliseconds =
    static_cast<qint64>(kSongFrames) * kSamplesPerFrame * 1000 / kSampleRate;

// A minute of tone whose pitch rises by 10 Hz a second from 200 Hz: the pitch heard
// says where in the song the player is, to about half a second.
constexpr double kToneSeconds = 60;
constexpr double kToneStartHz = 200;
constexpr double kToneHzPerSecond = 10;

// The tone as 16-bit mono WAV.
std::string ToneWav() {
  const int samples = static_cast<int>(kSampleRate * kToneSeconds);
  std::string out;
  const auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  out += "RIFF";
  put(36 + samples * 2, 4);
  out += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(kSampleRate, 4), put(kSampleRate * 2, 4), put(2, 2);
  put(16, 2);
  out += "data";
  put(samples * 2, 4);
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double phase = 2 * M_PI * (kToneStartHz * t + kToneHzPerSecond * t * t / 2);
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(10000 * std::sin(phase))), 2);
  }
  return out;
}

// The null sink's monitor as it plays, in blocks of 10 ms: each block's level and zero
// crossings, and when it played on the test's clock. The time comes from the block's
// sample count, anchored at the earliest that any sample could have arrived, so that
// late reads of a busy test do not move it.
class SinkMonitor {
 public:
  struct Block {
    qint64 at;  // when it played, in milliseconds on Clock()
    double level;  // root mean square of the samples
    int crossings;
  };
  static constexpr int kBlockSamples = kSampleRate / 100;
  // Sound, as against the exact zeros of a sink with nothing to play.
  static constexpr double kSound = 300;
  static constexpr double kSilence = 20;

  bool Start(const QString& source) {
    clock_.start();
    parec_.start("parec", {"--device=" + source, "--format=s16le", "--rate=44100",
                           "--channels=1", "--latency-msec=10", "--raw"});
    return parec_.waitForStarted(10000);
  }
  ~SinkMonitor() {
    parec_.kill();
    parec_.waitForFinished(5000);
  }
  qint64 Clock() const { return clock_.elapsed(); }

  // Reads what has arrived; the blocks from `from` on.
  std::vector<Block> Since(qint64 from) {
    Read();
    std::vector<Block> out;
    for (Block block : blocks_) {
      block.at += anchor_;
      if (block.at >= from) out.push_back(block);
    }
    return out;
  }
  // Waits until the blocks reach `until`: how late the monitor hands them over does not
  // count against the player. False when they never do.
  bool WaitUntil(qint64 until) {
    return QTest::qWaitFor([&] { return Read(), Reached() >= until; },
                           static_cast<int>(std::max<qint64>(0, until - Clock()) + 10000));
  }
  // The first block from `from` to `until` that holds sound.
  std::optional<Block> FirstSound(qint64 from, qint64 until) {
    std::optional<Block> found;
    (void)QTest::qWaitFor(
        [&] {
          for (const Block& block : Since(from)) {
            if (block.at > until) break;
            if (block.level > kSound) return found = block, true;
          }
          return Reached() >= until;
        },
        static_cast<int>(std::max<qint64>(0, until - Clock()) + 10000));
    return found;
  }
  // The first block from `from` to `until` after which `span` milliseconds are silent.
  std::optional<Block> SilenceFor(qint64 from, qint64 span, qint64 until) {
    std::optional<Block> found;
    (void)QTest::qWaitFor(
        [&] {
          found.reset();
          for (const Block& block : Since(from)) {
            if (block.level >= kSilence) {
              found.reset();
            } else if (!found) {
              if (block.at > until) return true;
              found = block;
            }
          }
          return (found && Reached() >= found->at + span) || Reached() >= until + span;
        },
        static_cast<int>(std::max<qint64>(0, until + span - Clock()) + 10000));
    if (found && Reached() < found->at + span) found.reset();
    return found;
  }

 private:
  void Read() {
    const qint64 now = Clock();
    buffer_ += parec_.readAllStandardOutput();
    constexpr qsizetype kBlockBytes = kBlockSamples * 2;
    qsizetype taken = 0;
    while (buffer_.size() - taken >= kBlockBytes) {
      double sum = 0;
      int crossings = 0;
      for (int i = 0; i < kBlockSamples; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.constData() + taken);
        const auto sample = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        sum += static_cast<double>(sample) * sample;
        if ((sample >= 0) != (last_ >= 0)) ++crossings;
        last_ = sample;
      }
      taken += kBlockBytes;
      // Kept from the first sample on; Since() puts them on the clock.
      blocks_.push_back({samples_ * 1000 / kSampleRate, std::sqrt(sum / kBlockSamples), crossings});
      samples_ += kBlockSamples;
    }
    buffer_.remove(0, taken);
    // The last sample so far cannot have played later than now.
    if (samples_ > 0) anchor_ = std::min(anchor_, now - samples_ * 1000 / kSampleRate);
  }
  // Where the blocks end, on the clock.
  qint64 Reached() const {
    return samples_ == 0 ? std::numeric_limits<qint64>::min() : anchor_ + samples_ * 1000 / kSampleRate;
  }

  QProcess parec_;
  QElapsedTimer clock_;
  QByteArray buffer_;
  std::vector<Block> blocks_;
  qint64 samples_ = 0;
  qint64 anchor_ = std::numeric_limits<qint64>::max();  // Clock() at the first sample
  std::int16_t last_ = 0;
};

// Where in the tone the blocks are, in milliseconds: two zero crossings a cycle.
qint64 ToneMilliseconds(const std::vector<SinkMonitor::Block>& blocks) {
  int crossings = 0;
  for (const SinkMonitor::Block& block : blocks) crossings += block.crossings;
  const double hz = crossings / 2.0 / (static_cast<double>(blocks.size()) / 100.0);
  return static_cast<qint64>((hz - kToneStartHz) / kToneHzPerSecond * 1000);
}

// The answer to one request for `body`: the whole of it, or the range it asks for.
void Serve(const httplib::Request& request, const std::string& body, const std::string& type,
           httplib::Response* response) {
  file_answer::AnswerFile(
      request, file_answer::FileOf(std::make_shared<const std::string>(body), type, ""), {},
      response);
}

// The songs and a page that is no song, on 127.0.0.1; stops with the test.
class SongServer {
 public:
  explicit SongServer(std::string tone)
      : song_(SilentMp3(kSongFrames)),
        tone_(std::move(tone)),
        server_([this](const httplib::Request& request, httplib::Response& response) {
          if (request.path == "/song.mp3") return Serve(request, song_, "audio/mpeg", &response);
          if (request.path == "/tone.mp3") return Serve(request, tone_, "audio/mpeg", &response);
          // Busy once, then the song: a play after the failure gets it.
          if (request.path == "/busy-once.mp3" && laterTries_++ > 0) {
            return Serve(request, song_, "audio/mpeg", &response);
          }
          if (request.path == "/busy.mp3" || request.path == "/busy-once.mp3") {
            return test_servers::Respond(503, "busy", "text/plain", &response);
          }
          if (request.path == "/page.mp3") {
            return Serve(request, "<html><body>no song here</body></html>", "text/html",
                         &response);
          }
          test_servers::Respond(404, "", "text/plain", &response);
        }) {}
  std::string Address(const std::string& path) const { return server_.Url(path); }
  int Port() const { return server_.port(); }

 private:
  std::string song_;
  std::string tone_;
  std::atomic<int> laterTries_{0};
  test_servers::HttpServer server_;
};

constexpr qint64 kDemoSongMilliseconds = 3000;

// The address box of an analysis with 自动识别 checked.
class AddressOnly final : public AnalysisWindow {
 public:
  explicit AddressOnly(Text address) : address_(std::move(address)) {}
  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return box == ModeBox::kAuto; }
  void SetInfoText(const Text&) override {}
  void AppendInfoText(const Text&) override {}

 private:
  Text address_;
};

}  // namespace

class PlayerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QProcess pulse_;
  std::unique_ptr<SongServer> songs_;
  std::unique_ptr<SinkMonitor> monitor_;

  // Streams that the private server is playing now.
  int PlayingStreams() {
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) return -1;
    return static_cast<int>(pactl.readAllStandardOutput().count('\n'));
  }

  static bool WaitForPosition(SongPlayer* player, qint64 atLeast) {
    return QTest::qWaitFor([&] { return player->Position() >= atLeast; }, 15000);
  }

  std::unique_ptr<PreviewWindow> OpenPreview(AnalysisSession* session, const std::string& path) {
    session->facts.name.gbk = "静音"_gbk;
    session->facts.externalLink = {Text(songs_->Address(path)), songs_->Address(path)};
    return std::make_unique<PreviewWindow>(session, nullptr);
  }

  // The tone as lame encodes it, as the site's songs are made.
  static std::string ToneMp3(const QTemporaryDir& folder) {
    const QString wav = folder.filePath("tone.wav"), mp3 = folder.filePath("tone.mp3");
    QFile out(wav);
    const std::string samples = ToneWav();
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(samples.data(), static_cast<qint64>(samples.size())) !=
            static_cast<qint64>(samples.size())) {
      return {};
    }
    out.close();
    if (QProcess::execute("lame", {"--quiet", "-m", "m", "-b", "64", wav, mp3}) != 0) return {};
    QFile in(mp3);
    if (!in.open(QIODevice::ReadOnly)) return {};
    return in.readAll().toStdString();
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
    QVERIFY2(!pulseaudio.isEmpty(), "pulseaudio is not installed (tools/setup.sh installs it)");
    // A home and runtime directory of the test's own, so that no user's sound server
    // or settings take part.
    const QString home = home_.filePath("home"), runtime = home_.filePath("run");
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    const QString socket = home_.filePath("native");
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    pulse_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pulse_.start(pulseaudio,
                 {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                  "--log-level=error", "-L", "module-null-sink sink_name=lumivo_test_sink",
                  "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"});
    QVERIFY2(pulse_.waitForStarted(10000), "pulseaudio did not start");
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000),
             "pulseaudio opened no socket");
    QCOMPARE(PlayingStreams(), 0);
    const std::string tone = ToneMp3(home_);
    QVERIFY2(!tone.empty(), "lame could not encode the tone (tools/setup.sh installs it)");
    songs_ = std::make_unique<SongServer>(tone);
    monitor_ = std::make_unique<SinkMonitor>();
    QVERIFY2(monitor_->Start("lumivo_test_sink.monitor"), "parec did not start");
    QVERIFY2(QTest::qWaitFor([&] { return !monitor_->Since(0).empty(); }, 10000),
             "the sink's monitor sent nothing");
  }

  void cleanupTestCase() {
    monitor_.reset();
    songs_.reset();
    pulse_.terminate();
    if (!pulse_.waitForFinished(5000)) pulse_.kill();
  }

  void pausesSeeksAndSetsTheVolume() {
    AnalysisSession session;
    auto preview = OpenPreview(&session, "/song.mp3");
    SongPlayer* player = preview->Player();
    QSignalSpy ended(player, &SongPlayer::ended);
    QVERIFY(WaitForPosition(player, 2500));
    QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
    QCOMPARE(player->PlaybackState(), SongPlayer::State::kPaused);
    // A drag seeks where it ends.
    QSlider* slider = preview->PositionSlider();
    slider->setSliderDown(true);
    slider->setSliderPosition(6000);
    slider->setSliderDown(false);
    QVERIFY(QTest::qWaitFor([&] { return player->Position() >= 5900; }, 5000));
    QVERIFY(player->Position() < kSongMilliseconds);
    preview->VolumeSlider()->setValue(30);
    QCOMPARE(qRound(player->Volume() * 100), 30);
    QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
    QVERIFY(ended.wait(30000));
    // At the end the button offers to play again, and plays from the start.
    QCOMPARE(player->PlaybackState(), SongPlayer::State::kStopped);
    QCOMPARE(preview->PlayButton()->icon().pixmap(16).toImage(),
             preview->style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16).toImage());
    QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return player->Position() > 200; }, 5000));
    QVERIFY(player->Position() < 5000);
  }

  // The way the player failed: after pause, seek and play it went silent while its
  // position moved, or stood still. Each play here is heard within a moment, from the
  // place the bar shows, and goes on; each pause is silent within a moment. The seeks
  // are the user's: a click on the bar, the arrow and Page keys, a drag; some while
  // playing, some two in a row, some with the volume changed between.
  void everyPlayIsHeardFromWhereTheBarStands() {
    AnalysisSession session;
    auto preview = OpenPreview(&session, "/tone.mp3");
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
    SongPlayer* player = preview->Player();
    QSlider* slider = preview->PositionSlider();
    QSlider* volume = preview->VolumeSlider();
    QVERIFY(QTest::qWaitFor([&] { return slider->maximum() > 0; }, 15000));
    QVERIFY2(qAbs(slider->maximum() - kToneSeconds * 1000) < 500,
             qPrintable(QString::number(slider->maximum())));
    SinkMonitor& monitor = *monitor_;
    QVERIFY2(monitor.FirstSound(0, monitor.Clock() + 10000), "the song never sounded");

    // The windows of the behaviour: 0.3 s, and room for a busy machine that runs other
    // tests beside this one. A silent play never sounds, whatever the room.
    constexpr qint64 kWithin = 300;
    constexpr qint64 kSlack = 700;
    // Heard to about half a second; the bar's place is read when the sound starts.
    constexpr qint64 kHeardNear = 1500;

    enum class Move { kClick, kRight, kLeft, kPageUp, kPageDown, kDrag };
    struct Cycle {
      Move move;
      bool paused;    // pause before the move, play after it
      bool twice;     // a second move after the first
      int volume;     // the volume bar's new value, or -1
    };
    const Cycle kinds[] = {
        {Move::kClick, true, false, -1},  {Move::kRight, true, false, -1},
        {Move::kPageUp, true, false, 50}, {Move::kLeft, true, false, -1},
        {Move::kDrag, true, false, -1},   {Move::kPageDown, true, true, -1},
        {Move::kClick, false, false, -1}, {Move::kRight, false, false, 90},
        {Move::kClick, true, true, 80},   {Move::kDrag, false, false, -1},
    };
    // Where clicks and drags go, spread over the song, its first and last seconds left
    // out so that the keys' steps stay inside it.
    const double places[] = {0.62, 0.15, 0.83, 0.41, 0.27, 0.71, 0.09, 0.55, 0.36, 0.78, 0.2};
    int placeIndex = 0;

    const auto clickAt = [&](QSlider* bar, double fraction) {
      QTest::mouseClick(bar, Qt::LeftButton, {},
                        QPoint(qRound(bar->width() * fraction), bar->height() / 2));
    };
    // One move of the bar; false with `why` when the bar did not go where the move
    // sends it.
    const auto moveBar = [&](Move move, QString* why) {
      const int before = slider->value();
      const double fraction = places[placeIndex++ % std::size(places)];
      struct Key { Move move; Qt::Key key; Qt::Key instead; int by; };
      const Key keys[] = {{Move::kRight, Qt::Key_Right, Qt::Key_Left, 5000},
                          {Move::kLeft, Qt::Key_Left, Qt::Key_Right, -5000},
                          {Move::kPageUp, Qt::Key_PageUp, Qt::Key_PageDown, 30000},
                          {Move::kPageDown, Qt::Key_PageDown, Qt::Key_PageUp, -30000}};
      for (const Key& key : keys) {
        if (key.move != move) continue;
        // The opposite key where this one would leave the song.
        const bool inside = before + key.by > 3000 && before + key.by < slider->maximum() - 8000;
        QTest::keyClick(slider, inside ? key.key : key.instead);
        const int want = before + (inside ? key.by : -key.by);
        if (slider->value() != want) *why = QString("key: %1, not %2").arg(slider->value()).arg(want);
        return slider->value() == want;
      }
      const int want = qRound(slider->maximum() * fraction);
      if (move == Move::kClick) {
        clickAt(slider, fraction);
      } else {
        slider->setSliderDown(true);
        slider->setSliderPosition(want);
        slider->setSliderDown(false);
      }
      // Give or take the handle's width.
      if (qAbs(slider->value() - want) > slider->maximum() / 20) {
        *why = QString("bar at %1, not %2").arg(slider->value()).arg(want);
        return false;
      }
      return true;
    };

    constexpr int kCycles = 40;
    for (int i = 0; i < kCycles; ++i) {
      const Cycle& cycle = kinds[i % std::size(kinds)];
      const QString trace = QString("cycle %1, move %2%3%4")
                                .arg(i)
                                .arg(static_cast<int>(cycle.move))
                                .arg(cycle.paused ? ", paused" : ", playing")
                                .arg(cycle.twice ? ", twice" : "");
      // Some playing first, as a listener's.
      QTest::qWait(200 + 50 * (i % 5));
      if (cycle.paused) {
        const qint64 pausedAt = monitor.Clock();
        QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
        QCOMPARE(player->PlaybackState(), SongPlayer::State::kPaused);
        QVERIFY2(monitor.SilenceFor(pausedAt, 100, pausedAt + kWithin + kSlack),
                 qPrintable(trace + ": sound went on after the pause"));
        // Paused stands still.
        const qint64 stood = player->Position();
        QTest::qWait(100);
        QVERIFY2(player->Position() == stood, qPrintable(trace + ": moved while paused"));
      }
      QString why;
      QVERIFY2(moveBar(cycle.move, &why), qPrintable(trace + ": " + why));
      if (cycle.twice) {
        QTest::qWait(100);
        QVERIFY2(moveBar(Move::kClick, &why), qPrintable(trace + ": " + why));
      }
      if (cycle.volume >= 0) {
        clickAt(volume, cycle.volume / 100.0);
        QVERIFY2(qAbs(volume->value() - cycle.volume) < 12,
                 qPrintable(trace + QString(": volume %1").arg(volume->value())));
      }
      const qint64 target = slider->value();
      const qint64 playedAt = monitor.Clock();
      if (cycle.paused) QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
      QCOMPARE(player->PlaybackState(), SongPlayer::State::kPlaying);

      // Heard within the window. A play already sounding is heard at its seek.
      const auto sound = monitor.FirstSound(playedAt, playedAt + kWithin + kSlack);
      QVERIFY2(sound.has_value(),
               qPrintable(trace + QString(": silent, the player at %1 ms, sent to %2 ms")
                                      .arg(player->Position())
                                      .arg(target)));
      // From where the bar stands: the pitch of the first tenth of a second heard, or,
      // when the seek was made while playing, of the first after the window (until then
      // the old place may still sound).
      const qint64 startedAt = cycle.paused ? sound->at : playedAt;
      const qint64 checkAt = cycle.paused ? sound->at + 20 : playedAt + kWithin;
      QVERIFY(monitor.WaitUntil(checkAt + 200));
      std::vector<SinkMonitor::Block> heard = monitor.Since(checkAt);
      QVERIFY(heard.size() >= 10);
      heard.resize(10);
      const qint64 heardAt = ToneMilliseconds(heard);
      const qint64 expected = target + (checkAt - startedAt);
      QVERIFY2(qAbs(heardAt - expected) < kHeardNear,
               qPrintable(trace + QString(": heard %1 ms, the bar at %2 ms").arg(heardAt).arg(expected)));
      // It plays on: the position moves and the sound goes on.
      const qint64 from = player->Position();
      const qint64 onAt = monitor.Clock();
      QTest::qWait(300);
      QVERIFY(monitor.WaitUntil(onAt + 300));
      QVERIFY2(player->Position() >= from + 150,
               qPrintable(trace + QString(": position %1 ms, then %2 ms").arg(from).arg(player->Position())));
      int silentBlocks = 0;
      for (const auto& block : monitor.Since(onAt)) {
        if (block.at > onAt + 300) break;
        if (block.level < SinkMonitor::kSilence) ++silentBlocks;
      }
      QVERIFY2(silentBlocks <= 5, qPrintable(trace + QString(": %1 silent blocks while playing").arg(silentBlocks)));
    }

    // Closing the preview while it plays ends the sound and the server's stream.
    const qint64 closedAt = monitor.Clock();
    preview.reset();
    QVERIFY(monitor.SilenceFor(closedAt, 100, closedAt + kWithin + kSlack).has_value());
    QVERIFY(QTest::qWaitFor([&] { return PlayingStreams() == 0; }, 5000));
  }

  // A click on the volume bar sets the volume there, as on the position bar, not one
  // page step towards it.
  void volumeGoesWhereClicked_data() {
    QTest::addColumn<int>("quarter");
    QTest::newRow("a quarter") << 1;
    QTest::newRow("a half") << 2;
  }
  void volumeGoesWhereClicked() {
    QFETCH(int, quarter);
    AnalysisSession session;
    auto preview = OpenPreview(&session, "/song.mp3");
    preview->Player()->Pause();
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
    QSlider* volume = preview->VolumeSlider();
    QTest::mouseClick(volume, Qt::LeftButton, {},
                      QPoint(volume->width() * quarter / 4, volume->height() / 2));
    // Give or take the handle's width.
    QVERIFY2(qAbs(volume->value() - 25 * quarter) < 12, qPrintable(QString::number(volume->value())));
    QCOMPARE(qRound(preview->Player()->Volume() * 100), volume->value());
  }

  void unplayableSongSaysWhy_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "/missing.mp3" << static_cast<int>(SongPlayer::Error::kResource);
    QTest::newRow("not a song") << "/page.mp3" << static_cast<int>(SongPlayer::Error::kFormat);
    QTest::newRow("server busy") << "/busy.mp3" << static_cast<int>(SongPlayer::Error::kResource);
  }
  void unplayableSongSaysWhy() {
    QFETCH(QString, path);
    QFETCH(int, error);
    AnalysisSession session;
    auto preview = OpenPreview(&session, path.toStdString());
    QVERIFY(QTest::qWaitFor([&] { return !preview->StatusLine()->text().isEmpty(); }, 15000));
    const QString line = preview->StatusLine()->text();
    QVERIFY(line.startsWith(ToQString("无法播放："_gbk)));
    // In Chinese: the player's English stays in the tool tip.
    for (QChar c : line) QVERIFY2(c.unicode() > 0x7f, qPrintable(line));
    QVERIFY(!preview->StatusLine()->toolTip().isEmpty());
    QCOMPARE(line, PlayerErrorText(static_cast<SongPlayer::Error>(error)));
    QVERIFY(preview->StatusLine()->Fits());
    QVERIFY(preview->Player()->PlaybackState() != SongPlayer::State::kPlaying);
    // The button offers to play, not to pause.
    QCOMPARE(preview->PlayButton()->icon().pixmap(16).toImage(),
             preview->style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16).toImage());
  }

  // The play button after a failure is a second try.
  void playAfterAFailureTriesAgain() {
    AnalysisSession session;
    auto preview = OpenPreview(&session, "/busy-once.mp3");
    QVERIFY(QTest::qWaitFor([&] { return !preview->StatusLine()->text().isEmpty(); }, 15000));
    QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
    QVERIFY(WaitForPosition(preview->Player(), 500));
    QCOMPARE(preview->Player()->LastError(), SongPlayer::Error::kNone);
    QVERIFY(preview->StatusLine()->text().isEmpty());
  }

  // No external link: the player takes the download address.
  void playsTheDownloadAddressWithoutALink() {
    AnalysisSession session;
    session.SongName = "静音"_gbk;
    const Text download(songs_->Address("/song.mp3"));
    session.facts.downloadAddress = {download, download.Str()};
    PreviewWindow preview(&session, nullptr, {});
    QCOMPARE(preview.SongAddress(), download);
    QVERIFY(WaitForPosition(preview.Player(), 500));
    QVERIFY(preview.StatusLine()->text().isEmpty());
  }

  void proxyRequestsBecomeOriginRequests_data() {
    QTest::addColumn<QByteArray>("proxyHead");
    QTest::addColumn<QByteArray>("originHead");
    QTest::newRow("absolute target")
        << QByteArray("GET http://data.example/fc/1.mp3 HTTP/1.1\r\nHost: data.example\r\n"
                      "Proxy-Connection: keep-alive\r\nRange: bytes=5-\r\n\r\n")
        << QByteArray("GET /fc/1.mp3 HTTP/1.1\r\nHost: data.example\r\nRange: bytes=5-\r\n"
                      "Connection: close\r\n\r\n");
    QTest::newRow("no path")
        << QByteArray("HEAD http://data.example HTTP/1.1\r\nConnection: keep-alive\r\n\r\n")
        << QByteArray("HEAD / HTTP/1.1\r\nConnection: close\r\n\r\n");
    QTest::newRow("already a path")
        << QByteArray("GET /a?b=http://c/d HTTP/1.1\r\nHost: x\r\n\r\n")
        << QByteArray("GET /a?b=http://c/d HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }
  void proxyRequestsBecomeOriginRequests() {
    QFETCH(QByteArray, proxyHead);
    QFETCH(QByteArray, originHead);
    QCOMPARE(OriginRequestHead(proxyHead), originHead);
  }

  // Last: the player's proxy variable stays set for the rest of the program.
  void playsTheDemoSongToItsEndThroughTheRoute() {
    test_servers::DemoSite site;
    QVERIFY2(site.port() != 0, "the demo site did not start");
    const ConnectTo target{"127.0.0.1", site.port()};
    PlayerRoute route(target);
    QVERIFY(route.Listen());
    qputenv("http_proxy", route.ProxyAddress());

    // The song's link as an analysis finds it on the demo site.
    AnalysisSession session;
    AddressOnly window(Text(std::string("http://fc.") + config::kSiteDomain + "/12915587.html"));
    AnalyzeSong(&session, window,
                [target](const Text& address) { return FetchPageText(address, &target); });
    QVERIFY(!session.ExternalLink.Str().empty());
    PreviewWindow preview(&session, nullptr);
    SongPlayer* player = preview.Player();
    QSignalSpy ended(player, &SongPlayer::ended);

    // The chime lasts three seconds; it starts by itself, as the Windows preview's does.
    QVERIFY(QTest::qWaitFor([&] { return player->Duration() > 0; }, 15000));
    QVERIFY2(qAbs(player->Duration() - kDemoSongMilliseconds) < 150,
             qPrintable(QString::number(player->Duration())));
    QCOMPARE(preview.PositionSlider()->maximum(), static_cast<int>(player->Duration()));
    QVERIFY(preview.TimeLabel()->text().endsWith("0:03"));

    QVERIFY(WaitForPosition(player, 1200));
    // The sound goes to the private server's sink.
    QVERIFY(PlayingStreams() >= 1);
    qint64 last = player->Position();
    for (int i = 0; i < 3; ++i) {
      QTest::qWait(150);
      QVERIFY(player->Position() >= last);
      last = player->Position();
    }
    QVERIFY(ended.wait(15000));
    QCOMPARE(preview.PositionSlider()->value(), static_cast<int>(player->Duration()));
    QVERIFY(preview.StatusLine()->text().isEmpty());

    bool songRequested = false;
    for (const std::string& line : site.Requests()) {
      if (line.find("lumivo-cdn.example/fc/12915587.mp3") != std::string::npos) songRequested = true;
    }
    QVERIFY(songRequested);
  }
};

}  // namespace lumivo::qt

QTEST_MAIN(lumivo::qt::PlayerTest)
#include "ui_qt_player_test.moc"

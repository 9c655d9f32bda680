// The preview's player, offscreen, playing to a private PulseAudio server with a null
// sink, so that the sound really goes through a sound server and no card is needed:
// the demo site's song through the player's route, and a longer song of silent MPEG
// frames served on loopback with ranges.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStyle>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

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
constexpr int kLongSongFrames = 2297;  // 60 s

// The answer to one request for `body`: the whole of it, or the range it asks for.
void Serve(const httplib::Request& request, const std::string& body, const std::string& type,
           httplib::Response* response) {
  file_answer::AnswerFile(
      request, file_answer::FileOf(std::make_shared<const std::string>(body), type, ""), {},
      response);
}

// The song and a page that is no song, on 127.0.0.1; stops with the test.
class SongServer {
 public:
  SongServer()
      : song_(SilentMp3(kSongFrames)),
        longSong_(SilentMp3(kLongSongFrames)),
        server_([this](const httplib::Request& request, httplib::Response& response) {
          if (request.path == "/song.mp3") return Serve(request, song_, "audio/mpeg", &response);
          if (request.path == "/long.mp3") {
            return Serve(request, longSong_, "audio/mpeg", &response);
          }
          if (request.path == "/busy.mp3") {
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
  std::string longSong_;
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
  QString server_;
  std::unique_ptr<SongServer> songs_;

  // Streams that the private server is playing now.
  int PlayingStreams() {
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) return -1;
    return static_cast<int>(pactl.readAllStandardOutput().count('\n'));
  }

  static QMediaPlayer* player(const std::unique_ptr<PreviewWindow>& preview) {
    return preview->Player();
  }

  static bool WaitForPosition(QMediaPlayer* player, qint64 atLeast) {
    return QTest::qWaitFor([&] { return player->position() >= atLeast; }, 15000);
  }

  std::unique_ptr<PreviewWindow> OpenPreview(AnalysisSession* session, const std::string& path) {
    session->facts.name.gbk = "静音"_gbk;
    session->facts.externalLink = {Text(songs_->Address(path)), songs_->Address(path)};
    return std::make_unique<PreviewWindow>(session, nullptr);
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
    songs_ = std::make_unique<SongServer>();
  }

  void cleanupTestCase() {
    songs_.reset();
    pulse_.terminate();
    if (!pulse_.waitForFinished(5000)) pulse_.kill();
  }

  void pausesSeeksAndSetsTheVolume() {
    AnalysisSession session;
    auto preview = OpenPreview(&session, "/song.mp3");
    QMediaPlayer* player = preview->Player();
    // Pausing in the first second, whose positions jump, may land anywhere.
    QVERIFY(WaitForPosition(player, 2500));
    QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return player->playbackState() == QMediaPlayer::PausedState; },
                            5000));
    // A drag seeks where it ends.
    QSlider* slider = preview->PositionSlider();
    slider->setSliderDown(true);
    slider->setSliderPosition(6000);
    slider->setSliderDown(false);
    QVERIFY(QTest::qWaitFor([&] { return player->position() >= 5900; }, 5000));
    QVERIFY(player->position() < kSongMilliseconds);
    preview->VolumeSlider()->setValue(30);
    QCOMPARE(qRound(player->audioOutput()->volume() * 100), 30);
    QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return player->mediaStatus() == QMediaPlayer::EndOfMedia; },
                            30000));
  }

  // Pause, seek, play in every order, through the route as the window's player goes:
  // after each seek the song plays on from about where it was sent. (The player itself
  // stands still now and then after such a seek, from a file too; the preview has to
  // start it again.)
  void seeksWhilePausedOrPlayingNeverStall() {
    PlayerRoute route(ConnectTo{"127.0.0.1", songs_->Port()});
    QVERIFY(route.Listen());
    qputenv("http_proxy", route.ProxyAddress());
    AnalysisSession session;
    auto preview = OpenPreview(&session, "/long.mp3");
    qunsetenv("http_proxy");
    QMediaPlayer* player = preview->Player();
    QSlider* slider = preview->PositionSlider();
    QVERIFY(WaitForPosition(player, 1500));
    // The bar reaches no further than the length, which may come after the sound.
    QVERIFY(QTest::qWaitFor([&] { return slider->maximum() > 0; }, 15000));

    const auto pause = [&] {
      QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
      return QTest::qWaitFor(
          [&] { return player->playbackState() == QMediaPlayer::PausedState; }, 5000);
    };
    const auto drag = [&](int milliseconds) {
      slider->setSliderDown(true);
      slider->setSliderPosition(milliseconds);
      slider->setSliderDown(false);
    };
    // The position reaches the neighbourhood of the seek, then rises by a second.
    const auto playsOnFrom = [&](qint64 milliseconds) {
      if (!QTest::qWaitFor([&] { return qAbs(player->position() - milliseconds) < 3000; },
                           15000)) {
        return false;
      }
      const qint64 from = player->position();
      return QTest::qWaitFor([&] { return player->position() >= from + 1000; }, 15000);
    };
    const auto play = [&] { QTest::mouseClick(preview->PlayButton(), Qt::LeftButton); };

    struct Step { const char* what; bool paused; int seeks[2]; };
    const Step steps[] = {
        {"paused, forward", true, {40000, -1}},
        {"paused, back", true, {10000, -1}},
        {"playing, forward", false, {30000, -1}},
        {"playing, back", false, {5000, -1}},
        {"paused, forward then back", true, {50000, 20000}},
        {"paused, back then forward", true, {3000, 45000}},
    };
    for (const Step& step : steps) {
      if (step.paused) QVERIFY2(pause(), step.what);
      int last = -1;
      for (int to : step.seeks) {
        if (to < 0) continue;
        drag(to);
        last = to;
        if (step.paused) QTest::qWait(300);  // two drags a moment apart, as a hand makes them
      }
      if (step.paused) play();
      QVERIFY2(playsOnFrom(last),
               qPrintable(QString("%1: at %2 ms, state %3, media %4, %5 restarts")
                              .arg(step.what)
                              .arg(player->position())
                              .arg(player->playbackState())
                              .arg(player->mediaStatus())
                              .arg(preview->StallRestarts())));
    }
  }

  // A click jumps to the clicked point; arrows move 5 s, Page keys 30 s.
  void seeksByClickAndKeys() {
    AnalysisSession session;
    auto preview = OpenPreview(&session, "/long.mp3");
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
    QMediaPlayer* player = preview->Player();
    QSlider* slider = preview->PositionSlider();
    QVERIFY(WaitForPosition(player, 1500));
    QVERIFY(QTest::qWaitFor([&] { return slider->maximum() > 0; }, 15000));
    QTest::mouseClick(preview->PlayButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return player->playbackState() == QMediaPlayer::PausedState; },
                            5000));
    const auto reaches = [&](int milliseconds) {
      return QTest::qWaitFor([&] { return qAbs(player->position() - milliseconds) < 1500; },
                             15000);
    };

    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    const int clicked = slider->value();
    // Three quarters of the bar, give or take the handle's width.
    QVERIFY2(qAbs(clicked - slider->maximum() * 3 / 4) < slider->maximum() / 10,
             qPrintable(QString("%1 of %2, restarts %3").arg(clicked).arg(slider->maximum()).arg(preview->StallRestarts())));
    QVERIFY(reaches(clicked));

    struct Key { Qt::Key key; int by; };
    const Key keys[] = {{Qt::Key_Left, -5000}, {Qt::Key_Right, 5000}, {Qt::Key_PageDown, -30000},
                        {Qt::Key_PageUp, 30000}};
    for (const Key& key : keys) {
      const int before = slider->value();
      QTest::keyClick(slider, key.key);
      QCOMPARE(slider->value(), before + key.by);
      QVERIFY(reaches(slider->value()));
    }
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
    preview->Player()->stop();
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
    QSlider* volume = preview->VolumeSlider();
    QTest::mouseClick(volume, Qt::LeftButton, {},
                      QPoint(volume->width() * quarter / 4, volume->height() / 2));
    // Give or take the handle's width.
    QVERIFY2(qAbs(volume->value() - 25 * quarter) < 12, qPrintable(QString::number(volume->value())));
    QCOMPARE(qRound(preview->Player()->audioOutput()->volume() * 100), volume->value());
  }

  void unplayableSongSaysWhy_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << "/missing.mp3";
    QTest::newRow("not a song") << "/page.mp3";
    QTest::newRow("server busy") << "/busy.mp3";
  }
  void unplayableSongSaysWhy() {
    QFETCH(QString, path);
    AnalysisSession session;
    auto preview = OpenPreview(&session, path.toStdString());
    QVERIFY(QTest::qWaitFor([&] { return !preview->StatusLine()->text().isEmpty(); }, 15000));
    const QString line = preview->StatusLine()->text();
    QVERIFY(line.startsWith(ToQString("无法播放："_gbk)));
    // In Chinese: the player's English stays in the tool tip.
    for (QChar c : line) QVERIFY2(c.unicode() > 0x7f, qPrintable(line));
    QVERIFY(preview->StatusLine()->Fits());
    QVERIFY(player(preview)->playbackState() != QMediaPlayer::PlayingState);
    // The button offers to play, not to pause.
    QCOMPARE(preview->PlayButton()->icon().pixmap(16).toImage(),
             preview->style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16).toImage());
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
    QMediaPlayer* player = preview.Player();

    // The chime lasts three seconds; it starts by itself, as the Windows preview's does.
    QVERIFY(QTest::qWaitFor([&] { return player->duration() > 0; }, 15000));
    QVERIFY2(qAbs(player->duration() - kDemoSongMilliseconds) < 150,
             qPrintable(QString::number(player->duration())));
    QCOMPARE(preview.PositionSlider()->maximum(), static_cast<int>(player->duration()));
    QVERIFY(preview.TimeLabel()->text().endsWith("0:03"));

    // Past the first second, whose positions jump, the position only rises.
    QVERIFY(WaitForPosition(player, 1200));
    // The sound goes to the private server's sink (an earlier test's stream may still be
    // closing there).
    QVERIFY(PlayingStreams() >= 1);
    qint64 last = player->position();
    for (int i = 0; i < 3; ++i) {
      QTest::qWait(150);
      QVERIFY(player->position() >= last);
      last = player->position();
    }
    qint64 before = 0;
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &preview, [&](auto status) {
      if (status == QMediaPlayer::EndOfMedia) before = preview.PositionSlider()->value();
    });
    QVERIFY(QTest::qWaitFor([&] { return player->mediaStatus() == QMediaPlayer::EndOfMedia; },
                            15000));
    // Positions come every tenth of a second or so, later on a busy machine.
    QVERIFY2(before > kDemoSongMilliseconds - 1000, qPrintable(QString::number(before)));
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

// The preview's download row against the demo site: the song and its lyrics in the
// chosen folder with progress to 100 %, and a cancelled download that leaves its .part
// for the next one to resume. A relay between the program and the site passes the
// answers on slowly, so that a download is still running when cancel is pressed.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis_demo_site.h"
#include "download/song_part.h"
#include "http/request.h"
#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "ui/qt/download_panel.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/qt_text.h"

namespace lumivo::qt {
namespace {

using namespace literals;

// Forwards each connection to 127.0.0.1:`port`, passing the answers back at about
// 25 KB/s in small pieces.
class SlowRelay final : public QObject {
 public:
  explicit SlowRelay(int port) : port_(port) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* client = server_.nextPendingConnection()) Relay(client);
    });
  }
  int port() const { return server_.serverPort(); }

 private:
  void Relay(QTcpSocket* client) {
    auto* upstream = new QTcpSocket(client);
    auto* backlog = new QByteArray();
    auto* pace = new QTimer(client);
    connect(client, &QObject::destroyed, [backlog] { delete backlog; });
    connect(client, &QTcpSocket::readyRead, upstream,
            [client, upstream] { upstream->write(client->readAll()); });
    connect(upstream, &QTcpSocket::readyRead, client,
            [upstream, backlog] { backlog->append(upstream->readAll()); });
    connect(pace, &QTimer::timeout, client, [client, upstream, backlog] {
      client->write(backlog->left(256));
      backlog->remove(0, 256);
      if (backlog->isEmpty() && upstream->state() == QAbstractSocket::UnconnectedState) {
        client->disconnectFromHost();
      }
    });
    connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
      upstream->abort();
      client->deleteLater();
    });
    upstream->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
    upstream->waitForConnected(5000);
    upstream->write(client->readAll());
    pace->start(10);
  }

  int port_;
  QTcpServer server_;
};

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class DownloadTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test_servers::DemoSite> site_;
  QTemporaryDir folder_;
  AnalysisSession session_;

  // Presses 下载 and waits for its end.
  static std::optional<SongDownloadResult> Download(PreviewWindow& preview) {
    std::optional<SongDownloadResult> result;
    auto connection = QObject::connect(preview.Download(), &DownloadPanel::finished,
                                       [&](const SongDownloadResult& r) { result = r; });
    QTest::mouseClick(preview.Download()->DownloadButton(), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 60000);
    QObject::disconnect(connection);
    return result;
  }

  // The server's bytes after one ID3v2 tag that names the song (lumivo-cli's tags are
  // read back by mutagen in cli_tags_test; the window saves through the same SaveSong).
  static bool IsTaggedSong(const QByteArray& saved) {
    const QByteArray served = ReadFile(LUMIVO_DEMO_SONG);
    return saved.startsWith("ID3") && saved.endsWith(served) &&
           saved.left(saved.size() - served.size()).contains(QString("青石巷（翻唱）").toUtf8()) &&
           saved.indexOf("ID3", 1) < 0;
  }

  QStringList FolderEntries() const {
    return QDir(folder_.path()).entryList(QDir::Files, QDir::Name);
  }

 private slots:
  void initTestCase() {
    // Settings and the Music folder of the test's own, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("lumivo-test");
    QCoreApplication::setApplicationName("ui_qt_download_test");
    QVERIFY(folder_.isValid());
    DownloadPanel::RememberFolder(folder_.path());
    QCOMPARE(DownloadPanel::Folder(), folder_.path());

    site_ = std::make_unique<test_servers::DemoSite>();
    QVERIFY2(site_->port() != 0, "the demo site did not start");
    // The record as the window leaves it after 获取; the download reads its facts only.
    struct Box final : AnalysisWindow {
      Text ReadAddress() override {
        return Text(std::string("http://fc.") + config::kSiteDomain + "/12915587.html");
      }
      bool IsChecked(ModeBox box) override { return box == ModeBox::kAuto; }
      void SetInfoText(const Text&) override {}
      void AppendInfoText(const Text&) override {}
    } box;
    const ConnectTo route{"127.0.0.1", site_->port()};
    AnalyzeSong(&session_, box, [&](const Text& address) { return FetchPageText(address, &route); });
    QCOMPARE(session_.facts.name.gbk, Text("青石巷（翻唱）"_gbk));
    QVERIFY(!session_.facts.lyricsMarkup.utf8.empty());
  }

  void cleanup() {
    for (const QString& name : FolderEntries()) QFile::remove(QDir(folder_.path()).filePath(name));
  }

  void downloadsTheSongAndItsLyrics() {
    PreviewWindow preview(&session_, nullptr, {ConnectTo{"127.0.0.1", site_->port()}});
    preview.Player()->Pause();
    QVERIFY(preview.Download()->Info()->text().contains(QDir::toNativeSeparators(folder_.path())));
    const size_t before = site_->Requests().size();
    const std::optional<SongDownloadResult> result = Download(preview);
    QVERIFY(result.has_value());
    QCOMPARE(static_cast<int>(result->status),
             static_cast<int>(SongDownloadResult::Status::kDownloaded));
    // The song's address, its redirect to the file server, and nothing else: no page is
    // analysed a second time.
    const std::vector<std::string> requests = site_->Requests();
    QCOMPARE(requests.size(), before + 2);
    const std::string& asked = requests[before];
    QVERIFY2(asked.find(".mp3") != std::string::npos && asked.rfind(" 302") == asked.size() - 4,
             asked.c_str());
    QVERIFY2(requests.back().find(std::string("GET files.") + config::kSiteDomain) == 0,
             requests.back().c_str());
    QCOMPARE(preview.Download()->Progress()->value(), 100);
    QVERIFY(preview.Download()->DownloadButton()->isEnabled());
    const QString song = Utf8ToQString(result->file);
    QCOMPARE(QFileInfo(song).absolutePath(), QFileInfo(folder_.path()).absoluteFilePath());
    QVERIFY(IsTaggedSong(ReadFile(song)));
    QVERIFY(preview.Download()->Info()->text().contains(QFileInfo(song).fileName()));
    // The lyrics beside it, and nothing half-written.
    QVERIFY(!result->lyricsFile.empty());
    QVERIFY(!ReadFile(Utf8ToQString(result->lyricsFile)).isEmpty());
    for (const QString& name : FolderEntries()) QVERIFY2(!name.contains(".part"), qPrintable(name));
  }

  void theRememberedNameTemplateMakesFolders() {
    DownloadPanel::RememberNameTemplate("{singer}/{name} ({original})");
    PreviewWindow preview(&session_, nullptr, {ConnectTo{"127.0.0.1", site_->port()}});
    preview.Player()->Pause();
    const std::optional<SongDownloadResult> result = Download(preview);
    DownloadPanel::RememberNameTemplate("");
    QVERIFY(result.has_value());
    QCOMPARE(static_cast<int>(result->status),
             static_cast<int>(SongDownloadResult::Status::kDownloaded));
    QCOMPARE(QDir(folder_.path()).relativeFilePath(Utf8ToQString(result->file)),
             QString("小雨/青石巷（翻唱） (老周).mp3"));
    QVERIFY(QFileInfo::exists(QDir(folder_.path()).filePath("小雨/青石巷（翻唱） (老周).txt")));
    QDir(QDir(folder_.path()).filePath("小雨")).removeRecursively();
  }

  // The line under the buttons says in Chinese why nothing was saved; the download's
  // own English line is only in the tool tip.
  void failedDownloadSaysWhyInChinese() {
    AnalysisSession missing = session_;
    const std::string gone = "http://down.lumivo-cdn.example/fc/99999999.mp3";
    missing.facts.downloadAddress = {Text(gone), gone};
    missing.facts.externalLink = {Text(gone), gone};
    PreviewWindow preview(&missing, nullptr, {ConnectTo{"127.0.0.1", site_->port()}});
    preview.Player()->Pause();
    const std::optional<SongDownloadResult> result = Download(preview);
    QVERIFY(result.has_value());
    QCOMPARE(static_cast<int>(result->status),
             static_cast<int>(SongDownloadResult::Status::kFailed));
    QCOMPARE(preview.Download()->Info()->text(), ToQString("下载失败：服务器返回 404"_gbk));
    QVERIFY(preview.Download()->Info()->toolTip().contains(Utf8ToQString(result->message)));
    QVERIFY(FolderEntries().isEmpty());
  }

  // Each outcome that the download layer names, as its message has it.
  void downloadFailuresInChinese_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("words");
    const auto row = [](const char* name, const char* message, const char* words) {
      QTest::newRow(name) << QString(message) << ToQString(words);
    };
    row("error answer", "cannot download http://h/a.mp3: the server answered 503",
        "服务器返回 503"_gbk);
    // Not a status: the resume went wrong.
    row("wrong range", "cannot download http://h/a.mp3: the server answered another range than asked for",
        "服务器没有给出续传所要的那一段，请再下载一次"_gbk);
    row("a page", "cannot download http://h/a.mp3: the server sent a page of text, not a song: <html>",
        "服务器给出的是网页，不是歌曲"_gbk);
    row("cut short", "cannot download http://h/a.mp3: the file has 10 of 20 bytes",
        "内容没有下载完整"_gbk);
    // The transport's own words (curl's) say nothing the window can translate.
    row("refused", "cannot download http://h/a.mp3: Failed to connect to h port 80",
        "网络出错，歌曲没有下载下来"_gbk);
    // An address that holds words of another outcome is not read as one.
    row("address with words", "cannot download http://h/cannot%20write/a.mp3: Could not resolve host: h",
        "网络出错，歌曲没有下载下来"_gbk);
    row("no source", "the analysis found neither a download address nor an external link",
        "分析结果里既没有下载地址，也没有外部链接"_gbk);
    row("disk full", "cannot write /m/a.mp3.part (disk full?)", "无法写入文件，磁盘可能已满"_gbk);
    row("not a folder", "/m/x is not a folder", "保存位置不是文件夹"_gbk);
    row("unknown", "something new", "没能保存歌曲（原因见提示）"_gbk);
  }
  void downloadFailuresInChinese() {
    QFETCH(QString, message);
    QFETCH(QString, words);
    QCOMPARE(DownloadFailureText(QStringToUtf8(message)), words);
  }

  // 保存到…'s second question explains the fields and shows what the template typed so
  // far makes of this song; OK takes only a usable template.
  void nameTemplateDialogExplainsItsFields() {
    DownloadPanel::RememberNameTemplate("");
    PreviewWindow preview(&session_, nullptr, {ConnectTo{"127.0.0.1", site_->port()}});
    preview.Player()->Pause();
    QStringList labels;
    bool okForBroken = true;
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      labels << dialog->labelText();
      dialog->setTextValue("{singer}/{name");
      labels << dialog->labelText();
      okForBroken = ok->isEnabled();
      dialog->setTextValue("{singer}/{cat}{number} {title}");
      labels << dialog->labelText();
      dialog->setTextValue("{singer}/{name}");
      labels << dialog->labelText();
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    preview.Download()->AskNameTemplate();
    QCOMPARE(labels.size(), 4);
    const char* fields[] = {"{name} 歌名"_gbk, "{singer} 演唱"_gbk, "{original} 原唱"_gbk,
                            "{lyricist} 作词"_gbk, "{composer} 作曲"_gbk,
                            "{category} 原创/翻唱/伴奏"_gbk, "{cat} yc/fc/bz"_gbk,
                            "{number} 编号"_gbk, "{ext} 扩展名"_gbk, "/ 分出文件夹"_gbk};
    for (const char* field : fields) {
      QVERIFY2(labels[0].contains(ToQString(field)), qPrintable(ToQString(field)));
    }
    QVERIFY2(labels[0].endsWith(ToQString("这首歌将存为：青石巷（翻唱） - 小雨.mp3"_gbk)),
             qPrintable(labels[0]));
    QVERIFY2(labels[1].endsWith(ToQString("模板不可用：有 { 却没有与它配对的 }"_gbk)),
             qPrintable(labels[1]));
    QVERIFY(!okForBroken);
    QVERIFY2(labels[2].endsWith(ToQString("模板不可用：有不认识的字段：{title}"_gbk)),
             qPrintable(labels[2]));
    QVERIFY2(labels[3].endsWith(ToQString("这首歌将存为：小雨/青石巷（翻唱）.mp3"_gbk)),
             qPrintable(labels[3]));
    QCOMPARE(DownloadPanel::NameTemplate(), QString("{singer}/{name}"));
    DownloadPanel::RememberNameTemplate("");
  }

  void cancelKeepsThePartAndTheNextDownloadResumes() {
    SlowRelay relay(site_->port());
    PreviewWindow preview(&session_, nullptr, {ConnectTo{"127.0.0.1", relay.port()}});
    preview.Player()->Pause();
    DownloadPanel* panel = preview.Download();
    std::set<int> shown;
    connect(panel->Progress(), &QProgressBar::valueChanged, this,
            [&](int value) { shown.insert(value); });

    // Cancel once a part of the song is on the disk.
    std::optional<SongDownloadResult> first;
    connect(panel, &DownloadPanel::finished, this,
            [&](const SongDownloadResult& r) { first = r; }, Qt::SingleShotConnection);
    QTest::mouseClick(panel->DownloadButton(), Qt::LeftButton);
    QVERIFY(!panel->DownloadButton()->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return panel->Progress()->value() >= 20; }, 60000));
    QVERIFY(panel->Progress()->value() < 100);
    QVERIFY(panel->Info()->text().contains("/s"));  // the speed is shown
    QTest::mouseClick(panel->CancelButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return first.has_value(); }, 30000));
    QCOMPARE(static_cast<int>(first->status),
             static_cast<int>(SongDownloadResult::Status::kInterrupted));
    QStringList parts = FolderEntries().filter(QRegularExpression("\\.part$"));
    QCOMPARE(parts.size(), 1);
    // The song's bytes in the .part come after the room kept for its tag.
    const QString partPath = QDir(folder_.path()).filePath(parts[0]);
    const qint64 partBytes =
        QFileInfo(partPath).size() -
        PartRoom(partPath.toStdString());
    QVERIFY(partBytes > 0);
    QVERIFY(partBytes < ReadFile(LUMIVO_DEMO_SONG).size());
    // The bar stands where the transfer stopped, not at an earlier report.
    QCOMPARE(panel->Progress()->value(),
             static_cast<int>(partBytes * 100 / ReadFile(LUMIVO_DEMO_SONG).size()));
    QVERIFY(panel->Info()->Fits());

    const std::optional<SongDownloadResult> second = Download(preview);
    QVERIFY(second.has_value());
    QCOMPARE(static_cast<int>(second->status),
             static_cast<int>(SongDownloadResult::Status::kDownloaded));
    QVERIFY(second->resumed);
    QVERIFY(IsTaggedSong(ReadFile(Utf8ToQString(second->file))));
    QCOMPARE(panel->Progress()->value(), 100);
    QVERIFY(FolderEntries().filter(QRegularExpression("\\.part$")).isEmpty());
    // The bar moved through the song, not only to its end.
    QVERIFY(std::count_if(shown.begin(), shown.end(), [](int v) { return v > 0 && v < 100; }) >= 2);
  }
};

}  // namespace lumivo::qt

QTEST_MAIN(lumivo::qt::DownloadTest)
#include "ui_qt_download_test.moc"

// The Linux queue window against the demo site: many addresses pasted into the main
// window become a list, which runs; a failed song is retried; a waiting song is
// cancelled; a window closed mid-list leaves its songs as .part, and the next one shows
// them and resumes them with 继续.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "analysis_demo_site.h"
#include "download/song_queue.h"
#include "lumivo_config.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/queue_window.h"
#include "ui/window_description.h"

namespace lumivo::qt {

namespace {

QString Address(const char* category, const char* number) {
  return QString("http://%1.%2/%3.html").arg(category, QString(config::kSiteDomain), number);
}

// The demo site's seven songs.
const QStringList kSongs = {
    Address("yc", "10010001"), Address("yc", "10010002"), Address("yc", "10010003"),
    Address("fc", "12915587"), Address("fc", "12915588"), Address("bz", "20020001"),
    Address("bz", "20020002")};

bool AllFinished(SongQueue& queue) {
  const SongQueueCounts counts = CountSongs(queue.Snapshot());
  return counts.waiting == 0 && counts.running == 0;
}

}  // namespace

class QueueTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test_servers::DemoSite> site_;
  QTemporaryDir settings_;

  QueueWindowOptions Options(const QString& listFolder) const {
    QueueWindowOptions options;
    options.connectTo = ConnectTo{"127.0.0.1", site_->port()};
    options.rate = 0;
    options.listFolder = listFolder;
    options.openFolder = [](const QString&) {};
    return options;
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("lumivo-test");
    QCoreApplication::setApplicationName("ui_qt_queue_test");
    QSettings().clear();
    // Each answer waits, so that songs are still waiting or running when the test acts;
    // the third song's file is missing from both its addresses once.
    site_ = std::make_unique<test_servers::DemoSite>("--delay-ms 150 --fail-song yc/10010003=404x2");
    QVERIFY2(site_->port() != 0, "the demo site did not start");
  }

  // Ctrl+V of a post with seven song addresses (one twice) and another site's address
  // offers 批量下载 7 首; pressing it runs them in the queue window. The missing song
  // fails with its reason and is retried; its address can be copied first.
  void pastedAddressesRunAndAFailedSongIsRetried() {
    QTemporaryDir folder;
    QueueWindow queue(Options(settings_.filePath("paste")));
    queue.UseFolder(folder.path());
    MainWindow window;
    AttachBatchDownload(&window, [&queue] { return &queue; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString post = QString("好歌推荐：\n");
    for (const QString& song : kSongs) post += song + "，";
    post += kSongs.front() + " http://example.com/not-a-song.html";
    QApplication::clipboard()->setText(post);
    auto* address = static_cast<QLineEdit*>(window.Control(control_names::kAddress));
    address->setFocus();
    QTest::keyClick(address, Qt::Key_V, Qt::ControlModifier);
    QPushButton* offer = BatchDownloadButton(&window);
    QVERIFY(offer != nullptr);
    QVERIFY(offer->isVisible());
    QCOMPARE(offer->text(), QString("批量下载 7 首"));
    QCOMPARE(address->text(), kSongs.front());
    QVERIFY2(window.StatusLine()->text().contains("1 个重复") &&
                 window.StatusLine()->text().contains("1 个其他地址"),
             qPrintable(window.StatusLine()->text()));

    QTest::mouseClick(offer, Qt::LeftButton);
    QVERIFY(!offer->isVisible());
    QCOMPARE(queue.Queue().Size(), 7);
    QVERIFY(QTest::qWaitFor([&] { return AllFinished(queue.Queue()); }, 60000));
    queue.Refresh();
    QCOMPARE(queue.Summary()->text(), QString("7 首：完成 6，已有 0，失败 1"));
    const QModelIndex failedState = queue.Table()->model()->index(2, 2);
    QCOMPARE(failedState.data().toString(), QString("失败：服务器返回 404"));
    // The row names the song once its page is read.
    QVERIFY(!queue.Table()->model()->index(0, 1).data().toString().startsWith("http"));

    QTest::mouseClick(queue.CopyFailedButton(), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), kSongs[2] + "\n");
    QVERIFY(queue.RetryButton()->isEnabled());
    QTest::mouseClick(queue.RetryButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return AllFinished(queue.Queue()); }, 60000));
    queue.Refresh();
    QCOMPARE(queue.Summary()->text(), QString("7 首：完成 7，已有 0，失败 0"));
    QCOMPARE(QDir(folder.path()).entryList({"*.mp3"}, QDir::Files).size(), 7);
  }

  // Text with no song address, and a folder that cannot be written, are named whole.
  void badInputIsNamed() {
    QTemporaryDir folder;
    QueueWindow queue(Options(settings_.filePath("bad")));
    QCOMPARE(queue.AddText("http://example.com/a.html 今天天气不错"), 0);
    QVERIFY2(queue.Message()->text().startsWith("没有找到歌曲地址") &&
                 queue.Message()->text().contains("另有 1 个地址不是"),
             qPrintable(queue.Message()->text()));
    QFile file(folder.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    queue.UseFolder(folder.filePath("file"));
    QCOMPARE(queue.AddText(kSongs.front()), 1);
    QVERIFY2(queue.Message()->text().startsWith("加入 1 首。无法开始下载：保存位置不是文件夹"),
             qPrintable(queue.Message()->text()));
    QCOMPARE(queue.PauseButton()->text(), QString("继续"));
    // Ten thousand pasted lines become ten thousand rows, each address once.
    QString lines;
    for (int i = 0; i < 10000; ++i) {
      lines += QString("http://fc.%1/%2.html\n").arg(QString(config::kSiteDomain)).arg(30000000 + i % 5000);
    }
    QCOMPARE(queue.AddText(lines), 5000);
    QVERIFY2(queue.Message()->text().startsWith("加入 5000 首（5000 个重复的地址只算一次）。无法开始下载"),
             qPrintable(queue.Message()->text()));
    queue.Refresh();
    QCOMPARE(queue.Table()->model()->rowCount(), 5001);
    QCOMPARE(queue.Summary()->text(), QString("5001 首：完成 0，已有 0，失败 0"));
  }

  // 监视剪贴板 is off until ticked, remembered, and adds only what holds song addresses.
  void clipboardWatchAddsCopiedSongAddresses() {
    QTemporaryDir folder;
    QFile file(folder.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));  // a folder that is a file: nothing runs
    file.close();
    {
      QueueWindow queue(Options(settings_.filePath("watch")));
      queue.UseFolder(folder.filePath("file"));
      QVERIFY(!queue.WatchClipboardBox()->isChecked());
      QApplication::clipboard()->setText(kSongs[0]);
      QTest::qWait(100);
      QCOMPARE(queue.Queue().Size(), 0);
      queue.WatchClipboardBox()->setChecked(true);
      QApplication::clipboard()->setText("看看这两首 " + kSongs[1] + " " + kSongs[3]);
      QTRY_COMPARE(queue.Queue().Size(), 2);
      QApplication::clipboard()->setText("no address here");
      QTest::qWait(100);
      QCOMPARE(queue.Queue().Size(), 2);
    }
    QueueWindow again(Options(settings_.filePath("watch-again")));
    QVERIFY(again.WatchClipboardBox()->isChecked());
    again.WatchClipboardBox()->setChecked(false);
  }

  // A waiting song is cancelled; closing mid-list asks once and leaves the rest for the
  // next window, which shows them and resumes them with 继续.
  void closedMidListResumesInTheNextWindow() {
    QTemporaryDir folder;
    const QString list = settings_.filePath("close");
    int asked = 0;
    {
      QueueWindowOptions options = Options(list);
      options.jobs = 1;
      options.confirmClose = [&asked](int) { return ++asked > 0; };
      QueueWindow queue(options);
      queue.UseFolder(folder.path());
      queue.show();
      QCOMPARE(queue.AddText(kSongs.join("\n")), 7);
      queue.Table()->selectRow(6);
      QTest::mouseClick(queue.CancelButton(), Qt::LeftButton);
      SongQueueItem last;
      QVERIFY(queue.Queue().Item(7, &last));
      QCOMPARE(last.state, SongState::kCancelled);
      QVERIFY(QTest::qWaitFor([&] { return CountSongs(queue.Queue().Snapshot()).done >= 1; }, 60000));
      QVERIFY(queue.close());
      QCOMPARE(asked, 1);
    }
    const int savedBefore = QDir(folder.path()).entryList({"*.mp3"}, QDir::Files).size();
    QVERIFY(savedBefore < 6);

    QueueWindow again(Options(list));
    again.UseFolder(folder.path());
    const SongQueueCounts counts = CountSongs(again.Queue().Snapshot());
    QCOMPARE(counts.total, 7);
    QCOMPARE(counts.cancelled, 1);
    QVERIFY(counts.waiting >= 1);
    QVERIFY(again.Message()->text().contains("按“继续”接着下载"));
    QCOMPARE(again.PauseButton()->text(), QString("继续"));
    QTest::qWait(300);  // nothing starts by itself
    QCOMPARE(CountSongs(again.Queue().Snapshot()).running, 0);
    QTest::mouseClick(again.PauseButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return AllFinished(again.Queue()); }, 60000));
    again.Refresh();
    QCOMPARE(again.Summary()->text(), QString("7 首：完成 6，已有 0，失败 0，已取消 1"));
    QCOMPARE(QDir(folder.path()).entryList({"*.mp3"}, QDir::Files).size(), 6);
    QCOMPARE(QDir(folder.path()).entryList({"*.part"}, QDir::Files).size(), 0);
  }
};

}  // namespace lumivo::qt

QTEST_MAIN(lumivo::qt::QueueTest)
#include "ui_qt_queue_test.moc"

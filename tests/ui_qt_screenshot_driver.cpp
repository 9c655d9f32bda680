// Not a test: puts the Linux windows into the states that tools/screenshots.sh saves,
// against the demo site, and writes them as PNG files.
//
//   ui_qt_screenshot_driver OUTPUT-DIR [-platform offscreen]
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string>

#include "analysis_demo_site.h"
#include "http/request.h"
#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "ui/qt/main_window.h"
#include "ui/qt/player_route.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/queue_window.h"

using namespace lumivo;
using namespace lumivo::literals;

namespace {

bool Save(QWidget* window, const QString& path) {
  QTest::qWait(300);  // let the last paint land
  if (!window->grab().save(path)) {
    std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("screenshots: %s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 2) {
    std::fprintf(stderr, "usage: ui_qt_screenshot_driver OUTPUT-DIR\n");
    return 2;
  }
  const QDir out(arguments[1]);
  test_servers::DemoSite site;
  if (site.port() == 0) {
    std::fprintf(stderr, "screenshots: the demo site did not start\n");
    return 1;
  }
  const ConnectTo route{"127.0.0.1", site.port()};
  AnalysisSession session;
  qt::MainWindow window({&session, [route](const Text& address) {
                           return FetchPageText(address, &route);
                         }});
  window.show();
  QSignalSpy finished(&window, &qt::MainWindow::analysisFinished);
  static_cast<QPushButton*>(window.Control("按钮1"_gbk))->click();
  if (!finished.wait(30000)) {
    std::fprintf(stderr, "screenshots: the analysis did not finish\n");
    return 1;
  }
  bool ok = Save(&window, out.filePath("linux-main-window.png"));
  {
    // A song page that the site does not have: the status line gives the whole reason.
    AnalysisSession missingSession;
    qt::MainWindowOptions options{&missingSession};
    options.connectTo = route;
    qt::MainWindow failing(std::move(options));
    static_cast<QLineEdit*>(failing.Control("音乐_地址"_gbk))
        ->setText(QString::fromStdString(std::string("http://fc.") + config::kSiteDomain +
                                         "/99999999.html"));
    failing.show();
    QSignalSpy failed(&failing, &qt::MainWindow::analysisFinished);
    static_cast<QPushButton*>(failing.Control("按钮1"_gbk))->click();
    if (!failed.wait(30000)) {
      std::fprintf(stderr, "screenshots: the failing analysis did not finish\n");
      return 1;
    }
    ok = Save(&failing, out.filePath("linux-main-window-failure.png")) && ok;
  }
  {
    // A list of the demo site's songs in the queue window, one of them missing from the
    // site and one cancelled before it ran. The settings and the songs go to a scratch
    // folder, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir scratch;
    qt::QueueWindowOptions options;
    options.connectTo = route;
    options.jobs = 2;
    options.listFolder = scratch.filePath("settings");
    qt::QueueWindow queue(options);
    queue.UseFolder(scratch.filePath("songs"));
    queue.show();
    const std::string site = config::kSiteDomain;
    queue.AddText(QString::fromStdString(
        "http://yc." + site + "/10010001.html\nhttp://yc." + site + "/10010002.html\nhttp://yc." +
        site + "/10010003.html\nhttp://fc." + site + "/12915587.html\nhttp://fc." + site +
        "/99999999.html\nhttp://bz." + site + "/20020001.html\nhttp://bz." + site +
        "/20020002.html\n"));
    queue.Queue().Cancel(7);
    (void)QTest::qWaitFor([&] { return queue.Queue().Idle(); }, 30000);
    queue.Refresh();
    queue.Table()->selectRow(4);
    ok = Save(&queue, out.filePath("linux-queue-window.png")) && ok;
    QStandardPaths::setTestModeEnabled(false);
  }
  // The player's requests go to the demo site too; a second into the song, the preview
  // shows its position (without a sound server, GStreamer plays on silently).
  qt::PlayerRoute playerRoute(route);
  if (!playerRoute.Listen()) return 1;
  qputenv("http_proxy", playerRoute.ProxyAddress());
  qt::PreviewWindow preview(&session, &window);
  preview.show();
  // A shot of a player that has not started yet still shows the window.
  (void)QTest::qWaitFor([&] { return preview.Player()->Position() > 1000; }, 10000);
  preview.Player()->Pause();
  ok = Save(&preview, out.filePath("linux-preview-window.png")) && ok;
  return ok ? 0 : 1;
}

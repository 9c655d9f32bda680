// lumivo on Linux: the main window of the Windows program as a native Qt window.
//
//   lumivo [--connect-to HOST:PORT] [--download-list FILE [-o DIR]]
//
// --download-list opens the queue window with the song addresses of FILE (any text,
// one a line or not) and starts them, into DIR when given.
//
// --connect-to sends every request of the window to HOST:PORT instead of the site's own
// hosts (the addresses, Host headers and cookies stay the site's), as lumivo-cli's
// option does, and so do the player's: tools/demo.sh points the window at the loopback
// demo site with it.
#include <QApplication>
#include <QFile>
#include <QCommandLineParser>
#include <QIcon>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "http/connect_to.h"
#include "http/request.h"
#include "ui/qt/main_window.h"
#include "ui/qt/player_route.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/queue_window.h"

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName("lumivo");
  QCoreApplication::setOrganizationName("lumivo");

  QCommandLineParser parser;
  parser.setApplicationDescription("Lumivo download information analysis");
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption connectTo(
      "connect-to", "Send every request to HOST:PORT instead of the site's hosts.", "HOST:PORT");
  parser.addOption(connectTo);
  const QCommandLineOption downloadList(
      "download-list", "Download the song addresses in FILE in the queue window.", "FILE");
  parser.addOption(downloadList);
  const QCommandLineOption output({"o", "output"}, "Folder for --download-list's songs.", "DIR");
  parser.addOption(output);
  {
    // Help needs no display: it is answered before the window system is opened, which
    // aborts without one. Qt's own options (-platform …) are the window system's.
    QCoreApplication noWindows(argc, argv);
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(help)) parser.showHelp(0);
    if (parser.isSet("help-all")) parser.process(noWindows);  // prints and exits
  }

  QApplication app(argc, argv);
  QApplication::setDesktopFileName("lumivo");
  QApplication::setWindowIcon(QIcon(":/lumivo/lumivo.png"));
  lumivo::qt::InstallQtTranslations(QLocale::system());
  parser.process(app);

  lumivo::qt::MainWindowOptions options;
  if (parser.isSet(connectTo)) {
    const std::string value = lumivo::qt::QStringToUtf8(parser.value(connectTo));
    const std::optional<lumivo::ConnectTo> route = lumivo::ParseConnectTo(value);
    if (!route) {
      std::fprintf(stderr, "lumivo: --connect-to wants HOST:PORT, got \"%s\"\n", value.c_str());
      return 2;
    }
    options.connectTo = *route;
    // The player's requests go the same way, through a proxy of the program's own. Set
    // before any player exists: GStreamer's HTTP source reads it when it is made.
    auto* playerRoute = new lumivo::qt::PlayerRoute(*route, &app);
    if (!playerRoute->Listen()) {
      std::fprintf(stderr, "lumivo: no loopback port for the player's requests\n");
      return 1;
    }
    qputenv("http_proxy", playerRoute->ProxyAddress());
    qunsetenv("no_proxy");
  }
  QString listText;
  if (parser.isSet(downloadList)) {
    QFile list(parser.value(downloadList));
    if (!list.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "lumivo: cannot read the list %s\n",
                   lumivo::qt::QStringToUtf8(parser.value(downloadList)).c_str());
      return 1;
    }
    listText = QString::fromUtf8(list.readAll());
  }
  lumivo::qt::QueueWindowOptions queueOptions;
  queueOptions.connectTo = options.connectTo;
  lumivo::qt::MainWindow window(std::move(options));
  window.show();
  // The queue window is made at once: it shows songs a closed list left unfinished, and
  // watches the clipboard when asked to.
  lumivo::qt::QueueWindow* queue = lumivo::qt::ProgramQueueWindow(queueOptions);
  lumivo::qt::AttachBatchDownload(&window, [queueOptions] {
    return lumivo::qt::ProgramQueueWindow(queueOptions);
  });
  if (parser.isSet(output)) queue->UseFolder(parser.value(output));
  if (parser.isSet(downloadList)) {
    queue->AddText(listText);
    queue->show();
  } else if (lumivo::CountSongs(queue->Queue().Snapshot()).waiting > 0) {
    queue->show();
  }
  const int status = QApplication::exec();
  // The list's workers stop and its unfinished songs are kept for the next start.
  delete queue;
  // An analysis abandoned by closing the window may wait for a request for many
  // seconds; it writes nothing, so the program ends without it.
  if (lumivo::qt::AbandonedAnalyses() > 0) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

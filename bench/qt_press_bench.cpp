// The Linux window's answer time: from a click on 获取 to the lines in the box, with the
// demo site DELAY_MS away, beside `curl --parallel` fetching the same three addresses in
// turn with the presses, so both see the same machine load. curl is a whole process, so
// its start-up counts; `curl --version` in the same rounds shows how much that is.
//
//     qt_press_bench -platform offscreen [RUNS] [DELAY_MS]   (default 15, 50)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis_demo_site.h"
#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "ui/qt/main_window.h"
#include "ui/window_description.h"

using namespace lumivo;
using namespace lumivo::literals;

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Wall milliseconds of one curl run; negative when it failed.
double TimeCurl(const QStringList& arguments) {
  QElapsedTimer timer;
  timer.start();
  QProcess curl;
  curl.start("curl", arguments);
  if (!curl.waitForFinished(30000) || curl.exitCode() != 0) return -1;
  return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  const int runs = arguments.size() > 1 ? arguments[1].toInt() : 15;
  const int delay = arguments.size() > 2 ? arguments[2].toInt() : 50;
  if (runs < 1 || delay < 0) {
    std::fprintf(stderr, "usage: qt_press_bench -platform offscreen [RUNS] [DELAY_MS]\n");
    return 2;
  }
  test_servers::DemoSite site("--delay-ms " + std::to_string(delay));
  if (site.port() == 0) {
    std::fprintf(stderr, "qt_press_bench: the demo site did not start\n");
    return 1;
  }
  const std::string domain = config::kSiteDomain;
  const QString song = QString::fromStdString("http://fc." + domain + "/12915587.html");
  const QStringList curlParallel = {
      "-s", "--fail", "--parallel", "--parallel-immediate", "-o", "/dev/null", "-o",
      "/dev/null", "-o", "/dev/null", "--connect-to",
      QString("::127.0.0.1:%1").arg(site.port()), song,
      QString::fromStdString(std::string("http://") + config::kMobileHost +
                             "/detail/fc-12915587-1.html"),
      QString::fromStdString(std::string("http://") + config::kHandlerHost +
                             "/HandlerMP3.ashx?SongType=fc&SongID=12915587")};

  AnalysisSession session;
  qt::MainWindowOptions options;
  options.session = &session;
  options.connectTo = ConnectTo{"127.0.0.1", site.port()};
  qt::MainWindow window(options);
  window.show();
  qobject_cast<QLineEdit*>(window.Control(control_names::kAddress))->setText(song);
  QWidget* press = window.Control("按钮1"_gbk);

  std::vector<double> presses, curls, starts;
  for (int i = -3; i < runs; ++i) {  // three rounds to warm up
    QSignalSpy finished(&window, &qt::MainWindow::analysisFinished);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(press, Qt::LeftButton);
    if (!finished.wait(30000) || window.InfoText().Length() == 0) {
      std::fprintf(stderr, "qt_press_bench: the analysis gave no lines\n");
      return 1;
    }
    const double pressed = timer.nsecsElapsed() / 1e6;
    const double fetched = TimeCurl(curlParallel);
    const double started = TimeCurl({"--version"});
    if (fetched < 0 || started < 0) {
      std::fprintf(stderr, "qt_press_bench: curl failed\n");
      return 1;
    }
    if (i < 0) continue;
    presses.push_back(pressed);
    curls.push_back(fetched);
    starts.push_back(started);
  }
  std::vector<double> ratios;
  for (std::size_t i = 0; i < presses.size(); ++i) ratios.push_back(presses[i] / curls[i]);
  std::printf("%d presses, site %d ms away: press to lines %.1f ms median (min %.1f); "
              "curl --parallel %.1f ms (curl --version alone %.1f ms); "
              "ratio press / curl --parallel %.2f\n",
              runs, delay, Median(presses), *std::min_element(presses.begin(), presses.end()),
              Median(curls), Median(starts), Median(ratios));
  return 0;
}

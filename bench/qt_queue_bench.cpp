// The queue window's cost: 200 songs from the demo site DELAY_MS away through the
// window beside lumivo-cli download with the same jobs, in turn; and how late the event
// loop runs a 10 ms timer while 1,000 songs run through the window with 16 jobs (the
// rows follow the queue ten times a second).
//
//     qt_queue_bench -platform offscreen [ROUNDS] [DELAY_MS] [JOBS]   (default 3, 50, 4)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis_demo_site.h"
#include "lumivo_config.h"
#include "ui/qt/queue_window.h"

using namespace lumivo;
using namespace lumivo::qt;

namespace {

// Sorts a copy and takes the element at size / 2, so an even count gives the upper of the two
// middle values: {1, 2, 3, 4} gives 3. It needs at least one value.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The demo site's extra songs, spread over its three categories.
QString SongList(int count) {
  // The category cycles with i % 3 while the number rises once every three songs. i = 0, 1, 2 give
  // yc, fc and bz 90000001, and i = 3 gives yc 90000002. A list of 1,000 ends at i = 999, bz
  // 90000334, which is the 334 passed to the demo site below.
  const char* categories[] = {"yc", "fc", "bz"};
  QString list;
  for (int i = 0; i < count; ++i) {
    // The first arg call fills %1 and %2 and the second fills %3. Each address ends in a newline,
    // one per line of the list.
    list += QString("http://%1.%2/%3.html\n")
                .arg(categories[i % 3], QString(config::kSiteDomain))
                .arg(90000001 + i / 3);
  }
  return list;
}

// Only the waiting and running counts matter, so songs in any other state, done or not, let the
// wait end.
bool Finished(QueueWindow& window) {
  const SongQueueCounts counts = CountSongs(window.Queue().Snapshot());
  return counts.waiting == 0 && counts.running == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Test mode points the standard locations away from the user's own, so the windows' settings and
  // files stay out of them.
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setApplicationName("qt_queue_bench");
  const QStringList arguments = app.arguments();
  const int rounds = arguments.size() > 1 ? arguments[1].toInt() : 3;
  const int delay = arguments.size() > 2 ? arguments[2].toInt() : 50;
  const int jobs = arguments.size() > 3 ? arguments[3].toInt() : 4;

  // The extra songs reach number 90000334 in each category, enough for SongList(1000) as well as
  // the 200 of the rounds.
  test_servers::DemoSite site("--delay-ms " + std::to_string(delay) + " --extra-songs 334");
  if (site.port() == 0) {
    std::fprintf(stderr, "qt_queue_bench: the demo site did not start\n");
    return 1;
  }
  // The temporary folder and everything the rounds write into it are removed when main returns.
  QTemporaryDir scratch;
  const QString listFile = scratch.filePath("list.txt");
  QFile file(listFile);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(SongList(200).toUtf8());
  file.close();
  const std::string route = "127.0.0.1:" + std::to_string(site.port());

  std::vector<double> cli, window;
  for (int round = 0; round < rounds; ++round) {
    // A new folder per round, so each run saves into an empty folder.
    const QString cliFolder = scratch.filePath(QString("cli-%1").arg(round));
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    // The command-line run goes first in each round, then the window, in turn. Its time includes
    // the program's start-up.
    test_servers::RunProgram(LUMIVO_CLI, "download --jobs " + std::to_string(jobs) +
                                             " --rate 0 --connect-to " + route + " -o " +
                                             cliFolder.toStdString() + " --input " + listFile.toStdString(),
                             &status);
    cli.push_back(timer.nsecsElapsed() / 1e9);
    if (status != 0) std::fprintf(stderr, "qt_queue_bench: lumivo-cli exited %d\n", status);

    QueueWindowOptions options;
    options.connectTo = ConnectTo{"127.0.0.1", site.port()};
    options.jobs = jobs;
    options.rate = 0;
    options.listFolder = scratch.filePath(QString("list-%1").arg(round));
    QueueWindow queue(options);
    queue.UseFolder(scratch.filePath(QString("window-%1").arg(round)));
    queue.show();
    // The timer restarts here, so building and showing the window are left out of its time.
    timer.restart();
    queue.AddText(SongList(200));
    // qWaitFor keeps the event loop running and polls Finished for up to 600,000 ms. On a timeout
    // the benchmark gives up with status 1.
    if (!QTest::qWaitFor([&] { return Finished(queue); }, 600000)) return 1;
    window.push_back(timer.nsecsElapsed() / 1e9);
    const SongQueueCounts counts = CountSongs(queue.Queue().Snapshot());
    // A short count is only reported; the round's time still counts.
    if (counts.done != 200) std::fprintf(stderr, "qt_queue_bench: %d of 200 songs saved\n", counts.done);
  }
  // The ratio is of the two medians, not a median of per-round ratios.
  std::printf("200 songs, %d ms latency, %d jobs: lumivo-cli %.2f s, queue window %.2f s "
              "(median of %d; ratio %.2f)\n",
              delay, jobs, Median(cli), Median(window), rounds, Median(window) / Median(cli));

  // The event loop while 1,000 songs run: a 10 ms timer's lateness.
  QueueWindowOptions options;
  options.connectTo = ConnectTo{"127.0.0.1", site.port()};
  options.jobs = 16;
  options.rate = 0;
  options.listFolder = scratch.filePath("list-1000");
  QueueWindow queue(options);
  queue.UseFolder(scratch.filePath("window-1000"));
  queue.show();
  std::vector<double> late;
  QElapsedTimer since;
  QTimer tick;
  // A precise timer keeps to the millisecond, so Qt's own timer slack is not counted as lateness.
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    // Lateness is the gap since the previous tick minus the 10 ms interval, floored at zero. A
    // tick 13.4 ms after the last one records 3.4.
    late.push_back(std::max(0.0, since.nsecsElapsed() / 1e6 - 10));
    since.restart();
  });
  QElapsedTimer whole;
  whole.start();
  queue.AddText(SongList(1000));
  // AddText has already returned here, so its own cost is in the whole time but not in the first
  // tick's lateness.
  since.start();
  tick.start(10);
  if (!QTest::qWaitFor([&] { return Finished(queue); }, 600000)) return 1;
  tick.stop();
  std::sort(late.begin(), late.end());
  // Late is sorted, so back() is the maximum and index size * 99 / 100 the 99th percentile: 500
  // ticks give index 495.
  std::printf("1000 songs, 16 jobs, %.1f s: the event loop was late by %.1f ms at most, "
              "%.1f ms at the 99th percentile, %.1f ms at the median (%zu ticks)\n",
              whole.nsecsElapsed() / 1e9, late.back(), late[late.size() * 99 / 100],
              late[late.size() / 2], late.size());
  return 0;
}

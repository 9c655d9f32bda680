// The song queue's cost: its peak memory (RSS) holding a list of 10,000 addresses,
// snapshotted and kept in its file, and 200 songs from the demo site DELAY_MS away run
// by the queue in this process beside lumivo-cli download running the same list with
// the same jobs, in turn, so both see the same machine load.
//
//     queue_bench [ROUNDS] [DELAY_MS] [JOBS]   (default 3, 50, 4)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis_demo_site.h"
#include "download/song_queue.h"
#include "lumivo_config.h"

using namespace lumivo;

namespace {

// ru_maxrss is the process's high-water mark and never falls, so each reading is the peak up to
// that moment. It is reported in KiB on Linux, hence / 1024 for MiB.
double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The demo site's extra songs: 67 in each of its three categories.
std::vector<std::string> SongAddresses(int count) {
  std::vector<std::string> addresses;
  const char* categories[] = {"yc", "fc", "bz"};
  // The loop runs until count addresses exist, cycling categories by i % 3 and numbering by i / 3.
  // For 200, i = 199 gives fc 90000067, the last of the 67 extra songs.
  for (int i = 0; static_cast<int>(addresses.size()) < count; ++i) {
    addresses.push_back(std::string("http://") + categories[i % 3] + "." + config::kSiteDomain +
                        "/" + std::to_string(90000001 + i / 3) + ".html");
  }
  return addresses;
}

// The folder is removed and created again, so every call returns an empty folder. Calling it again
// with the same name each round wipes the previous round's output.
std::string Fresh(const std::string& name) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

// The steady clock never jumps with changes to the system time, so the durations stay valid.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const int delay = argc > 2 ? std::atoi(argv[2]) : 50;
  const int jobs = argc > 3 ? std::atoi(argv[3]) : 4;

  {
    // The peak before the queue exists, printed beside the later peak so the queue's share can be
    // told apart.
    const double before = PeakMiB();
    SongQueueOptions options;
    options.listFolder = Fresh("lumivo-queue-bench-list");
    SongQueue queue(options);
    std::vector<std::string> addresses;
    for (int i = 0; i < 10000; ++i) {
      addresses.push_back(std::string("http://yc.") + config::kSiteDomain + "/" +
                          std::to_string(10000000 + i) + ".html");
    }
    queue.Add(addresses);
    // Clearing cannot lower the high-water mark, so the peak still includes this vector.
    addresses.clear();
    // Ten snapshots, so whatever they allocate is part of the measured peak.
    for (int i = 0; i < 10; ++i) (void)queue.Snapshot();
    std::string error;
    queue.SaveList(&error);
    // A second queue with the same list folder reads back the file just saved, so the peak covers
    // loading as well as saving.
    SongQueue loaded(options);
    loaded.LoadList(&error);
    std::printf("10000 addresses: peak RSS %.1f MiB (%.1f MiB before the queue), list file %lld bytes\n",
                PeakMiB(), before,
                static_cast<long long>(std::filesystem::file_size(
                    std::filesystem::path(options.listFolder) / kSongQueueFileName)));
  }

  test_servers::DemoSite site("--delay-ms " + std::to_string(delay) + " --extra-songs 67");
  if (site.port() == 0) {
    std::fprintf(stderr, "queue_bench: the demo site did not start\n");
    return 1;
  }
  const std::vector<std::string> songs = SongAddresses(200);
  std::string list;
  for (const std::string& song : songs) list += song + "\n";
  const std::string listFile = Fresh("lumivo-queue-bench-input") + "/list.txt";
  if (std::FILE* f = std::fopen(listFile.c_str(), "wb")) {
    std::fwrite(list.data(), 1, list.size(), f);
    std::fclose(f);
  }
  const std::string route = "127.0.0.1:" + std::to_string(site.port());
  std::vector<double> cli, engine;
  for (int round = 0; round < rounds; ++round) {
    // The same name every round, so each command-line run starts from an empty folder.
    const std::string cliFolder = Fresh("lumivo-queue-bench-cli");
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    test_servers::RunProgram(LUMIVO_CLI, "download --jobs " + std::to_string(jobs) +
                                             " --rate 0 --connect-to " + route + " -o " + cliFolder +
                                             " --input " + listFile,
                             &status);
    cli.push_back(Seconds(start));
    if (status != 0) std::fprintf(stderr, "queue_bench: lumivo-cli exited %d\n", status);

    SongQueueOptions options;
    options.directory = Fresh("lumivo-queue-bench-engine");
    options.jobs = jobs;
    options.rate = 0;
    options.connectTo = ConnectTo{"127.0.0.1", site.port()};
    SongQueue queue(options);
    // Songs are added before the clock starts, so only the run itself is timed.
    queue.Add(songs);
    start = std::chrono::steady_clock::now();
    std::string error;
    if (!queue.Start(&error)) {
      std::fprintf(stderr, "queue_bench: %s\n", error.c_str());
      return 1;
    }
    // The wait is capped at ten minutes. The time is recorded either way, and the count below
    // shows whether all 200 songs finished.
    queue.WaitUntilIdle(std::chrono::minutes(10));
    engine.push_back(Seconds(start));
    const SongQueueCounts counts = CountSongs(queue.Snapshot());
    if (counts.done != 200) std::fprintf(stderr, "queue_bench: %d of 200 songs saved\n", counts.done);
  }
  // As in the window benchmark, the ratio is of the medians of the two series.
  std::printf("200 songs, %d ms latency, %d jobs: lumivo-cli %.2f s, queue in process %.2f s "
              "(median of %d; ratio %.2f)\n",
              delay, jobs, Median(cli), Median(engine), rounds, Median(engine) / Median(cli));
  return 0;
}

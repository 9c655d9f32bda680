// What `analyze` and `download` share when they work through a list of songs: the
// options, the addresses, the interrupt, the output in input order and the progress
// line on a terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "download/song_download.h"
#include "text/ascii.h"  // FormatBytes

namespace lumivo::cli {

struct ListOptions {
  std::vector<std::string> addresses;
  std::optional<std::string> input;
  std::optional<int> jobs;
  double rate = 4;
  int retries = 2;
  std::optional<std::string> archive;
  std::optional<std::string> connectTo;
};

inline constexpr int kDefaultJobs = 4;
inline constexpr double kSlowestRate = 0.001;  // --rate: requests a second, when not 0

// --input, --jobs, --rate, --retries, --archive (each command adds --connect-to).
void AddListOptions(CLI::App* command, ListOptions* options);

// The positional addresses ("-": standard input, one a line, as given) followed by the
// ones of --input (comments and blank lines skipped; "-" for standard input). False
// with a one-line `error` when the file cannot be read.
bool GatherAddresses(const ListOptions& options, bool positionalDashKeepsBlankLines,
                     std::vector<std::string>* addresses, std::string* error);

// The transfer options of the list: route, retries, rate limiter and interrupt flag.
struct ListContext {
  std::optional<ConnectTo> connectTo;
  std::unique_ptr<HostRateLimiter> limiter;
  std::unique_ptr<SongArchive> archive;
  std::atomic<bool> interrupted{false};
  FileDownloadOptions Transfer(const ListOptions& options) const;
};
// Parses --connect-to into `route` and installs the Ctrl-C handler on `interrupted`;
// false with a one-line usage `error`.
bool PrepareRoute(const ListOptions& options, std::optional<ConnectTo>* route,
                  std::atomic<bool>* interrupted, std::string* error);
// Parses --connect-to, opens the archive and installs the Ctrl-C handler. False with a
// one-line `error` (a usage error when `*usage`).
bool PrepareList(const ListOptions& options, ListContext* context, std::string* error, bool* usage);

// Serialises everything the jobs print. Plain results come out in input order; a
// progress line on a terminal is cleared before each message and drawn again after it.
class ListOutput {
 public:
  ListOutput(int total, bool progressLine);

  // Standard output for song `index`, held back until every earlier song has printed.
  void InOrder(int index, const std::string& text);
  // Standard output at once (JSON lines).
  void Now(const std::string& text);
  // One line on standard error.
  void Message(const std::string& line);
  // Song `index` is over (its transfer leaves the line); `failed` counts it among the
  // failures.
  void SongDone(int index, bool failed);
  // Bytes moved by transfers (for the speed), and where song `index`'s transfer stands:
  // each running song has its own figure on the line, so none jumps between songs.
  void AddBytes(std::int64_t bytes);
  void SetTransfer(int index, std::int64_t received, std::int64_t total);
  // Redraws the progress line, at most ten times a second unless `force`.
  void Draw(bool force = false);
  // Clears the progress line for good.
  void Finish();

  bool progressLine() const { return progressLine_; }
  int done() const { return done_; }
  int failures() const { return failures_; }
  double Seconds() const;

 private:
  void ClearLocked();
  void DrawLocked();

  std::mutex mutex_;
  const int total_;
  const bool progressLine_;
  std::vector<std::optional<std::string>> held_;
  int nextToPrint_ = 0;
  int done_ = 0;
  int failures_ = 0;
  std::int64_t bytes_ = 0;
  struct Transfer {
    std::int64_t received = 0;
    std::int64_t total = -1;  // -1: unknown
  };
  std::map<int, Transfer> transfers_;  // by song index
  size_t drawnWidth_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

// "0:07", "1:02:03".
std::string FormatDuration(double seconds);

}  // namespace lumivo::cli

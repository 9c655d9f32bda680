// What a long list of songs needs: reading the list, remembering finished songs across
// runs, a per-host request rate shared by all jobs, retries, and the jobs themselves.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "http/failure.h"

namespace lumivo {

// One address a line; blank lines and lines starting with "#" (after blanks) are
// skipped, blanks and a line's final CR are cut, and a UTF-8 byte-order mark at the
// start is ignored.
std::vector<std::string> ParseAddressList(std::string_view text);

// The archive of finished songs: one key a line ("yc 10010001"). Adding appends the
// line and flushes it at once, so that a run stopped at any moment loses nothing.
// Safe to share between jobs.
class SongArchive {
 public:
  SongArchive() = default;
  SongArchive(const SongArchive&) = delete;
  SongArchive& operator=(const SongArchive&) = delete;
  ~SongArchive();

  // Reads the keys already there and opens the file for appending (creating it).
  // False, with `error` set, when the file can be neither read nor created.
  bool Open(const std::string& path, std::string* error);
  bool Contains(const std::string& key) const;
  // False when the line could not be written.
  bool Add(const std::string& key);

 private:
  mutable std::mutex mutex_;
  std::set<std::string> keys_;
  std::FILE* file_ = nullptr;
  bool needsLineEnd_ = false;  // the file ended without one
};

// The archive key of a song: category and number, or empty when either is unknown.
std::string SongKey(std::string_view category, std::string_view number);

// At most `perSecond` requests to any one host, shared by every job: each request takes
// the host's next free slot, 1/perSecond after the one before (at most 1000 s). 0 or
// less: no limit.
class HostRateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit HostRateLimiter(double perSecond) : perSecond_(perSecond) {}

  // The moment at which a request to `host` asked for `now` may go; the slot is taken.
  Clock::time_point Reserve(const std::string& host, Clock::time_point now);
  // Reserves a slot and sleeps until it, waking early when `*cancel` becomes true.
  void Wait(const std::string& host, const std::atomic<bool>* cancel);

 private:
  double perSecond_;
  std::mutex mutex_;
  std::map<std::string, Clock::time_point> nextSlot_;
};

// Retries: `attempt` counts from 0 for the first retry. The delay doubles from 500 ms
// up to 8 s; `random` in [0, 1) spreads it over its upper half, so that jobs that
// failed together do not all come back together.
std::chrono::milliseconds RetryDelay(int attempt, double random);
// (Which failures are worth another attempt: IsWorthRetrying, http/failure.h.)

// Sleeps for `delay` in small steps; false when `*cancel` became true first.
bool SleepUnlessCancelled(std::chrono::milliseconds delay, const std::atomic<bool>* cancel);
// True when there is a cancel flag and it is set.
inline bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// Calls work(index) for every index in [0, count) on `jobs` threads (at least one),
// each index once, in rising order of start. After `*stop` becomes true no further
// index starts; the call returns when every started one has returned.
void RunJobs(int jobs, int count, const std::function<void(int index)>& work,
             const std::atomic<bool>* stop);

}  // namespace lumivo

/*
 * Supports working through long song lists: parsing address lists, a file-backed archive of
 * finished song keys, a per-host rate limiter, retry delays, cancellable sleeps and a pool of job
 * threads. SongArchive reads its existing keys through ParseAddressList, and each of its members
 * takes one mutex, so jobs may share it. HostRateLimiter::Wait books a slot under its mutex but
 * sleeps outside it, so one waiting job does not hold up bookings by others. Every sleep polls its
 * cancel flag at least every 50 ms.
 */
#include "download/batch.h"

#include <algorithm>
#include <thread>

#include "download/file_system.h"

namespace lumivo {

std::vector<std::string> ParseAddressList(std::string_view text) {
  // A leading UTF-8 byte-order mark is skipped before any line is split off.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> addresses;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still taken: npos leaves the rest empty and ends the loop
    // after it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    // The line is not empty here, because an all-blank line was skipped above, so front() is
    // valid.
    if (line.front() == '#') continue;
    addresses.emplace_back(line);
  }
  return addresses;
}

SongArchive::~SongArchive() {
  if (file_ != nullptr) std::fclose(file_);
}

bool SongArchive::Open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string contents;
  // A missing or unreadable file reads as empty; only the later open for appending decides
  // success.
  if (std::FILE* in = OpenFile(path, "rb")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) contents.append(buffer, n);
    std::fclose(in);
  }
  for (const std::string& line : ParseAddressList(contents)) keys_.insert(line);
  // When the existing file lacks a final newline, the first added key is preceded by one, so that
  // it does not join the last line.
  needsLineEnd_ = !contents.empty() && contents.back() != '\n';
  file_ = OpenFile(path, "ab");
  if (file_ == nullptr) {
    *error = "cannot open the archive " + path + " for writing";
    return false;
  }
  return true;
}

bool SongArchive::Contains(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.count(key) > 0;
}

bool SongArchive::Add(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr || key.empty()) return false;
  // A key already present counts as success without writing, so duplicates never reach the file.
  if (!keys_.insert(key).second) return true;
  const std::string line = (needsLineEnd_ ? "\n" : "") + key + "\n";
  needsLineEnd_ = false;
  return WriteAll(file_, line.data(), line.size());
}

std::string SongKey(std::string_view category, std::string_view number) {
  if (category.empty() || number.empty()) return std::string();
  return std::string(category) + " " + std::string(number);
}

HostRateLimiter::Clock::time_point HostRateLimiter::Reserve(const std::string& host,
                                                            Clock::time_point now) {
  // The negated test also treats NaN as no limit.
  if (!(perSecond_ > 0)) return now;
  // Capped, so that a tiny rate cannot overflow the clock's count.
  constexpr double kLongestSeconds = 1000;
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::min(1.0 / perSecond_, kLongestSeconds)));
  std::lock_guard<std::mutex> lock(mutex_);
  auto [entry, fresh] = nextSlot_.try_emplace(host, now);
  // A host seen for the first time gets now; otherwise it gets the later of its booked slot and
  // now, so idle time banks no slots. Example: at rate 4, three calls at t=0 get 0, 250 and 500
  // ms.
  const Clock::time_point slot = fresh ? now : std::max(entry->second, now);
  entry->second = slot + interval;
  return slot;
}

void HostRateLimiter::Wait(const std::string& host, const std::atomic<bool>* cancel) {
  const Clock::time_point slot = Reserve(host, Clock::now());
  // A cancel returns early, but the slot stays booked.
  while (Clock::now() < slot) {
    if (cancel != nullptr && cancel->load()) return;
    const auto left = slot - Clock::now();
    std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(50)));
  }
}

std::chrono::milliseconds RetryDelay(int attempt, double random) {
  // Attempt is clamped to 0..4, so full is 500, 1000, 2000, 4000 or 8000 ms, and the result lies
  // in [full/2, full]. Example: attempt 2 with random 0.5 gives 2000 × 0.75 = 1500 ms.
  const int exponent = std::clamp(attempt, 0, 4);
  const double full = 500.0 * static_cast<double>(1 << exponent);
  const double spread = std::clamp(random, 0.0, 1.0);
  return std::chrono::milliseconds(static_cast<long long>(full * (0.5 + 0.5 * spread)));
}

bool SleepUnlessCancelled(std::chrono::milliseconds delay, const std::atomic<bool>* cancel) {
  const auto end = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < end) {
    if (cancel != nullptr && cancel->load()) return false;
    const auto left = end - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
  }
  // Checked again after the loop, so a cancel set during the last step still gives false.
  return cancel == nullptr || !cancel->load();
}

void RunJobs(int jobs, int count, const std::function<void(int index)>& work,
             const std::atomic<bool>* stop) {
  std::atomic<int> next{0};
  auto loop = [&] {
    // The stop flag is read before each index is taken; an index that is already fetched still
    // runs if stop is set meanwhile.
    while (stop == nullptr || !stop->load()) {
      const int index = next.fetch_add(1);
      if (index >= count) return;
      work(index);
    }
  };
  // There is at least one thread and no more than count. With a count of 0 the calling thread
  // alone runs the loop, which returns at once.
  const int threads = std::clamp(jobs, 1, std::max(count, 1));
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(loop);
  // The calling thread does work as well, so only threads - 1 extra threads are started.
  loop();
  for (std::thread& t : pool) t.join();
}

}  // namespace lumivo

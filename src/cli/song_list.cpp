/*
 * Provides the shared steps for commands that work through a list of songs. Options are registered
 * into a ListOptions, and GatherAddresses collects addresses from positional arguments, standard
 * input and --input. PrepareList fills a ListContext with the route, a per-host rate limiter and
 * the optional archive, and Transfer hands each download pointers into that context, so the
 * context must outlive them. ListOutput lets concurrent jobs write under one mutex: results appear
 * in list order, and the progress line on standard error is cleared before other output and
 * redrawn after it.
 */
#include "cli/song_list.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <random>

#include "cli/connect_to.h"
#include "cli/console.h"
#include "download/file_system.h"

namespace lumivo::cli {

void AddListOptions(CLI::App* command, ListOptions* options) {
  command->add_option("--input", options->input,
                      "Read addresses from FILE, one a line (# comments and blank lines "
                      "skipped; - is standard input)");
  // Each job holds its song's pages while it analyses them (a few times the largest
  // page): past 16 jobs the memory grows and the per-host rate gains nothing.
  command->add_option("--jobs", options->jobs, "Work on N songs at once (default 4, at most 16)")
      ->check(CLI::Range(1, 16));
  command->add_option("--rate", options->rate,
                      "At most R requests a second to any one host, all jobs together "
                      "(default 4; 0: no limit; else at least 0.001)")
      ->check(CLI::Range(0.0, 1000000.0))
      // A slower rate than one request in 1000 s is surely a typing error; tiny ones
      // also overflowed the interval.
      ->check(CLI::Validator(
          [](const std::string& value) -> std::string {
            // The validator sees the raw text, so the value is parsed again here; an empty return
            // accepts it, 0 passes as no limit, and a positive rate under kSlowestRate is refused.
            const double rate = std::strtod(value.c_str(), nullptr);
            if (!(rate >= 0)) return "a rate is a number of requests a second";  // NaN
            if (rate > 0 && rate < kSlowestRate) return "a rate below 0.001 is refused";
            return std::string();
          },
          "", "slowest rate"));
  command->add_option("--retries", options->retries,
                      "Retry a request that timed out, was refused, broke off or got a 5xx "
                      "answer K times, waiting longer each time (default 2; never a 4xx)")
      ->check(CLI::Range(0, 20));
  command->add_option("--archive", options->archive,
                      "Skip the songs listed in FILE and add each finished song to it at once");
}

namespace {

bool ReadAll(std::FILE* file, std::string* out) {
  // Reads in 64 KiB chunks until fread returns 0, then uses ferror to tell end of file from a read
  // error; anything read before an error stays in *out.
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->append(buffer, n);
  return std::ferror(file) == 0;
}

}  // namespace

bool GatherAddresses(const ListOptions& options, bool positionalDashKeepsBlankLines,
                     std::vector<std::string>* addresses, std::string* error) {
  // Positional addresses come first, in their order, with a "-" replaced in place by the lines of
  // standard input; the --input lines follow all of them.
  for (const std::string& a : options.addresses) {
    if (a != "-") {
      addresses->push_back(a);
      continue;
    }
    std::string text;
    ReadAll(stdin, &text);
    if (!positionalDashKeepsBlankLines) {
      for (std::string& line : ParseAddressList(text)) addresses->push_back(std::move(line));
      continue;
    }
    // Every line is kept here, blank ones too, and a CR before the line end is dropped: "a\r\n\nb"
    // gives "a", "" and "b", and a final newline adds no empty line.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      addresses->push_back(line);
      start = end + 1;
    }
  }
  if (options.input) {
    std::string text;
    if (*options.input == "-") {
      ReadAll(stdin, &text);
    } else {
      std::FILE* file = OpenFile(*options.input, "rb");
      if (file == nullptr) {
        *error = "cannot read the list " + *options.input;
        return false;
      }
      const bool read = ReadAll(file, &text);
      std::fclose(file);
      if (!read) {
        *error = "cannot read the list " + *options.input;
        return false;
      }
    }
    for (std::string& line : ParseAddressList(text)) addresses->push_back(std::move(line));
  }
  return true;
}

FileDownloadOptions ListContext::Transfer(const ListOptions& options) const {
  FileDownloadOptions transfer;
  transfer.connectTo = connectTo;
  transfer.retries = options.retries;
  // Every job gets the same limiter and cancel flag by raw pointer; limiter is null unless
  // PrepareList ran first.
  transfer.limiter = limiter.get();
  transfer.cancel = &interrupted;
  // Each thread seeds its own engine once from random_device, so concurrent jobs draw numbers in
  // [0, 1) without sharing or locking an engine.
  transfer.random = [] {
    thread_local std::mt19937 engine(std::random_device{}());
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
  };
  return transfer;
}

bool PrepareRoute(const ListOptions& options, std::optional<ConnectTo>* route,
                  std::atomic<bool>* interrupted, std::string* error) {
  if (options.connectTo) {
    *route = ParseConnectTo(*options.connectTo);
    if (!*route) {
      *error = "--connect-to wants HOST:PORT, got \"" + *options.connectTo + "\"";
      return false;
    }
  }
  StopOnInterrupt(interrupted);
  return true;
}

bool PrepareList(const ListOptions& options, ListContext* context, std::string* error, bool* usage) {
  *usage = false;
  if (!PrepareRoute(options, &context->connectTo, &context->interrupted, error)) {
    *usage = true;
    return false;
  }
  context->limiter = std::make_unique<HostRateLimiter>(options.rate);
  if (options.archive) {
    context->archive = std::make_unique<SongArchive>();
    if (!context->archive->Open(*options.archive, error)) return false;
  }
  return true;
}

ListOutput::ListOutput(int total, bool progressLine)
    : total_(total), progressLine_(progressLine), held_(static_cast<size_t>(total)) {}

void ListOutput::InOrder(int index, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= total_) return;
  held_[static_cast<size_t>(index)] = text;
  bool cleared = false;
  // Prints every consecutive ready slot from nextToPrint_ on: with 3 songs, the text for index 1
  // waits while index 0 is missing, and InOrder(0, ...) then prints both and leaves nextToPrint_
  // at 2.
  while (nextToPrint_ < total_ && held_[static_cast<size_t>(nextToPrint_)]) {
    // The progress line is cleared once, and only when something is about to be printed; it is
    // redrawn after the flush.
    if (!cleared) ClearLocked(), cleared = true;
    std::cout << *held_[static_cast<size_t>(nextToPrint_)];
    held_[static_cast<size_t>(nextToPrint_)].reset();
    ++nextToPrint_;
  }
  if (cleared) {
    std::cout.flush();
    DrawLocked();
  }
}

void ListOutput::Now(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
  std::cout << text;
  std::cout.flush();
  DrawLocked();
}

void ListOutput::Message(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
  std::cerr << line << "\n";
  std::cerr.flush();
  DrawLocked();
}

void ListOutput::SongDone(int index, bool failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  if (failed) ++failures_;
  transfers_.erase(index);
  DrawLocked();
}

// AddBytes and SetTransfer only record their values; the line shows them at the next redraw.
void ListOutput::AddBytes(std::int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_ += bytes;
}

void ListOutput::SetTransfer(int index, std::int64_t received, std::int64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  transfers_[index] = {received, total};
}

void ListOutput::Draw(bool force) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Redraws at most once every 100 ms unless force is set, so frequent progress calls do not flood
  // standard error.
  if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  DrawLocked();
}

void ListOutput::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
}

double ListOutput::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ListOutput::ClearLocked() {
  // When progress is off or nothing has been drawn, there is nothing to clear; otherwise spaces
  // overwrite the old line and the cursor returns to its start.
  if (!progressLine_ || drawnWidth_ == 0) return;
  std::cerr << '\r' << std::string(drawnWidth_, ' ') << '\r';
  std::cerr.flush();
  drawnWidth_ = 0;
}

void ListOutput::DrawLocked() {
  if (!progressLine_) return;
  lastDraw_ = std::chrono::steady_clock::now();
  // The elapsed time is floored at 1 ms so the rates below never divide by zero.
  const double seconds = std::max(Seconds(), 0.001);
  std::string line = "[" + std::to_string(done_) + "/" + std::to_string(total_) + "]";
  if (bytes_ > 0 || !transfers_.empty()) {
    const double speed = static_cast<double>(bytes_) / seconds;
    // Song numbers count from 1, as a user counts the list.
    for (const auto& [index, transfer] : transfers_) {
      line += " #" + std::to_string(index + 1) + " ";
      // A known size shows a whole percent, e.g. 512 of 2048 bytes gives 25%; an unknown size
      // (total 0) shows the bytes received instead.
      line += transfer.total > 0 ? std::to_string(transfer.received * 100 / transfer.total) + "%"
                                 : FormatBytes(transfer.received);
    }
    if (transfers_.size() == 1) {
      const Transfer& only = transfers_.begin()->second;
      if (only.total > 0) line += " of " + FormatBytes(only.total);
    }
    line += "  " + FormatBytes(static_cast<std::int64_t>(speed)) + "/s";
    // A time left from bytes appears only while exactly one transfer runs and at most one song is
    // unfinished, because the speed is measured over all bytes since the start.
    if (transfers_.size() == 1 && speed > 0 && total_ - done_ <= 1) {
      const Transfer& only = transfers_.begin()->second;
      if (only.total > 0) {
        line += "  " + FormatDuration(static_cast<double>(only.total - only.received) / speed) +
                " left";
      }
    }
  }
  if (done_ > 0) {
    const double songsPerSecond = done_ / seconds;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", songsPerSecond);
    line += std::string("  ") + rate + " songs/s";
    // For example, 3 of 10 songs done in 6 s gives 0.5 songs/s, and 7 / 0.5 = 14 s is shown as
    // "0:14 left".
    if (done_ < total_) line += "  " + FormatDuration((total_ - done_) / songsPerSecond) + " left";
  }
  if (failures_ > 0) line += "  " + std::to_string(failures_) + " failed";
  const size_t width = line.size();
  // A shorter line is padded to the widest line drawn so far, so no characters of an earlier line
  // remain after the carriage return.
  if (width < drawnWidth_) line += std::string(drawnWidth_ - width, ' ');
  std::cerr << '\r' << line;
  std::cerr.flush();
  drawnWidth_ = std::max(width, drawnWidth_);
}

std::string FormatDuration(double seconds) {
  // NaN, negative values and anything above 359999 s (99:59:59) print as "--:--", so the hours
  // never exceed two digits.
  if (!(seconds >= 0) || seconds > 359999) return "--:--";
  // The value is rounded to the nearest second: 59.6 gives "1:00" and 3725.4 gives "1:02:05".
  const long long s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace lumivo::cli

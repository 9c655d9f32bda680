#include "download/song_part.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "download/file_name.h"
#include "download/file_system.h"
#include "download/lyrics.h"
#include "download/part_record.h"
#include "download/song_tags.h"
#include "http/stream_request.h"
#include "http/url.h"

namespace lumivo {

namespace {

// Eight hex digits of a 64-bit FNV-1a hash: enough to tell a song's versions and the
// songs of one name apart, short enough for a name.
std::string ShortHash(std::string_view s) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : s) hash = (hash ^ c) * 1099511628211ULL;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(8, '0');
  for (int i = 7; i >= 0; --i, hash >>= 4) hex[static_cast<size_t>(i)] = kDigits[hash & 15];
  return hex;
}

// What names one version of the server's file; empty when the server gave no validator.
std::string VersionOf(const std::string& validator, std::int64_t total) {
  return validator.empty() ? std::string() : ShortHash(validator + "\n" + std::to_string(total));
}

std::string PartPrefix(const PartTarget& target) {
  return target.name + "." + ShortHash(target.song);
}

std::string PartPath(const PartTarget& target, const std::string& version) {
  return JoinPath(target.folder,
                  PartPrefix(target) + (version.empty() ? "" : "-" + version) + ".part");
}

struct FoundPart {
  std::string path;
  std::string version;  // empty: not to be continued
  std::int64_t size = 0;
};

// The song's .part files in its folder.
std::vector<FoundPart> SongParts(const PartTarget& target) {
  const std::string prefix = PartPrefix(target);
  std::vector<FoundPart> parts;
  for (const std::string& entry : FolderEntries(target.folder)) {
    if (entry.size() < prefix.size() + 5 || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - 5, 5, ".part") != 0) {
      continue;
    }
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - 5);
    if (!middle.empty() && (middle.size() != 9 || middle[0] != '-')) continue;
    FoundPart part;
    part.path = JoinPath(target.folder, entry);
    part.version = middle.empty() ? std::string() : middle.substr(1);
    part.size = FileSize(part.path);
    if (part.size >= 0) parts.push_back(std::move(part));
  }
  return parts;
}

std::string ReadSmallFile(const std::string& path) {
  FileOwner file(OpenFile(path, "rb"));
  std::string contents;
  char buffer[1024];
  size_t n = 0;
  while (file && (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0 &&
         contents.size() < 64 * 1024) {
    contents.append(buffer, n);
  }
  return contents;
}

// Earlier versions kept the .part as "NAME.part" (and "NAME.2.part") with its record in
// "NAME.part.meta" and a "NAME.part.lock" beside it: the record is read, the .part
// takes today's name and the rest goes.
void AdoptOlderParts(const PartTarget& target) {
  for (const char* older : {".part", ".2.part"}) {
    const std::string part = JoinPath(target.folder, target.name + older);
    const std::string meta = part + ".meta";
    if (!FileExists(part) && !IsLink(part) && !FileExists(meta) && !FileExists(part + ".lock")) {
      continue;
    }
    const PartRecord record = ParsePartRecord(ReadSmallFile(meta));
    const std::string version = VersionOf(record.validator, record.total);
    const std::string adopted = PartPath(target, version);
    if (IsLink(part) || version.empty() || FileExists(adopted) ||
        MoveToFreeName(part, adopted) != MoveOutcome::kMoved) {
      RemoveFile(part);
    }
    RemoveFile(meta);
    RemoveFile(part + ".lock");
  }
}

double Jitter(const FileDownloadOptions& options) {
  return options.random ? options.random() : 0.5;
}

// The first line of a page that has text, tags dropped, cut to a message's length.
std::string FirstLineOfPage(std::string_view page) {
  while (!page.empty()) {
    const size_t end = page.find('\n');
    std::string line = LyricsPlainText(page.substr(0, end));
    page = end == std::string_view::npos ? std::string_view() : page.substr(end + 1);
    if (line.empty()) continue;
    if (line.size() > 160) {
      size_t cut = 160;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line = line.substr(0, cut) + "...";
    }
    return line;
  }
  return "(no text)";
}

// One request into the song's .part, in the order it happens: what to ask for (the rest
// of a .part, or the whole file), the answer's headers (append, start anew or stop), its
// body, and what the outcome makes of the .part.
class PartAttempt {
 public:
  PartAttempt(const std::string& address, const PartTarget& target,
              const FileDownloadOptions& options, PartResult* result)
      : address_(address), target_(target), options_(options), result_(result) {}

  // False: the .part it continued proved useless; it is gone, and the file is to be
  // asked for whole at once.
  bool startOver() const { return startOver_; }

  PartResult::Status Run() {
    const std::string extra = PlanRange();
    if (options_.limiter != nullptr) {
      options_.limiter->Wait(UrlHost(Text(address_)).Str(), options_.cancel);
    }
    if (Cancelled(options_.cancel)) return Interrupted();
    ++result_->attempts;
    StreamEvents events;
    events.onHeaders = [this](int status, const std::string& headers, const std::string& answered) {
      return OnHeaders(status, headers, answered);
    };
    events.onBody = [this](std::string_view piece) { return OnBody(piece); };
    events.stopRequested = [this] { return Cancelled(options_.cancel); };
    const StreamOutcome outcome = HttpStreamGet(
        Text(address_), Text(extra), options_.connectTo ? &*options_.connectTo : nullptr, events,
        {options_.speedLimit, options_.speedLimit > 0 ? options_.speedTime : 0});
    return Conclude(outcome);
  }

 private:
  // The headers that ask for the rest of the song's furthest .part, when there is one.
  std::string PlanRange() {
    for (const FoundPart& part : SongParts(target_)) {
      if (part.version.empty() || (resuming_ && part.size <= resuming_->size)) continue;
      const std::int64_t room = PartRoom(part.path);
      if (room < 0 || part.size - room <= 0) continue;
      resuming_ = part;
      room_ = room;
    }
    if (!resuming_) return std::string();
    have_ = resuming_->size - room_;
    return "Range: bytes=" + std::to_string(have_) + "-";
  }

  bool OnHeaders(int status, const std::string& headers, const std::string& answered) {
    result_->httpStatus = status;
    result_->contentType = ResponseHeader(headers, "Content-Type");
    result_->answered = answered;
    if ((status == 200 || status == 206) && IsWebPageType(result_->contentType)) {
      webPage_ = true;
      return true;
    }
    if (resuming_ && status == 206) {
      if (!IsTheRest(headers)) return false;
      result_->path = resuming_->path;
      file_.reset(OpenHeldForWriting(result_->path, false, &message_));
      progress_.resumedFrom = progress_.received = have_;
      progress_.total = total_;
      result_->resumed = true;
      deciding_ = false;
    } else if (status == 200) {
      if (resuming_) result_->restarted = true;
      total_ = ParseByteCount(ResponseHeader(headers, "Content-Length"));
      progress_.total = total_;
      room_ = 0;
      result_->path = PartPath(target_, VersionOf(ValidatorOf(headers), total_));
      file_.reset(OpenHeldForWriting(result_->path, true, &message_));
      // Other versions of the song's bytes are of no further use.
      for (const FoundPart& part : SongParts(target_)) {
        if (file_ && part.path != result_->path) RemoveFile(part.path);
      }
      deciding_ = target_.tagRoom != nullptr;
    } else if (resuming_ && status == 416) {
      const ContentRange range = ParseContentRange(ResponseHeader(headers, "Content-Range"));
      // The .part holds the whole file, or something the server no longer has.
      alreadyWhole_ = range.total == have_;
      startOver_ = !alreadyWhole_;
      result_->path = resuming_->path;
      if (alreadyWhole_) {
        file_.reset(OpenHeldForWriting(result_->path, false, &message_));
        writeFailed_ = !file_;
      }
      return false;
    } else {
      message_ = "the server answered " + std::to_string(status);
      return false;
    }
    if (!file_) {
      writeFailed_ = true;
      return false;
    }
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    lastFlush_ = std::chrono::steady_clock::now();
    if (options_.onProgress) options_.onProgress(progress_);
    return true;
  }

  // A 206 continues the .part only when it is the rest of the .part's version: a server
  // that ignores the version sends the rest of whatever it has now, which appended would
  // splice two songs. Else the .part is started over.
  bool IsTheRest(const std::string& headers) {
    const ContentRange range = ParseContentRange(ResponseHeader(headers, "Content-Range"));
    total_ = range.total;
    if (range.first != have_) {
      message_ = "the server answered another range than asked for";
    } else if (VersionOf(ValidatorOf(headers), range.total) != resuming_->version) {
      message_ = "the server sent the rest of another version of the file";
    } else {
      return true;
    }
    startOver_ = true;
    return false;
  }

  bool OnBody(std::string_view piece) {
    if (webPage_) {
      // Read only for its first line.
      constexpr size_t kEnough = 4096;
      pageStart_.append(piece.substr(0, kEnough - pageStart_.size()));
      return pageStart_.size() < kEnough;
    }
    if (!Store(piece)) {
      writeFailed_ = true;
      message_ = "cannot write " + result_->path + " (disk full?)";
      return false;
    }
    progress_.received += static_cast<std::int64_t>(piece.size());
    if (options_.onProgress) options_.onProgress(progress_);
    return !Cancelled(options_.cancel);
  }

  // The .part is written without the file's own buffer: a large piece goes to the disk
  // as it came, with no copy on the way, and small ones (a slow link) gather in `pending_`
  // until a quarter of a megabyte has come or half a second has passed. So what arrives
  // reaches the .part within a moment however slowly it comes, and a killed process
  // loses no more; what it had not written is only asked again. A new file's first bytes
  // gather until they tell whether it is MPEG audio, which gets room for its tag.
  bool Store(std::string_view piece) {
    if (!deciding_ && pending_.empty() && piece.size() >= kDirectPiece) {
      return WriteAll(file_.get(), piece.data(), piece.size());
    }
    pending_.append(piece);
    const auto now = std::chrono::steady_clock::now();
    const bool due = now - lastFlush_ >= std::chrono::milliseconds(500);
    if (deciding_ ? pending_.size() < kMpegSniffBytes && !due
                  : pending_.size() < kWritePiece && !due) {
      return true;
    }
    lastFlush_ = now;
    return WritePending();
  }

  bool WritePending() {
    if (deciding_) {
      deciding_ = false;
      if (IsMpegAudio(pending_)) room_ = std::max<std::int64_t>(0, target_.tagRoom(result_->contentType, result_->answered));
      if (!KeepRoom()) return false;
    }
    const bool written = WriteAll(file_.get(), pending_.data(), pending_.size());
    pending_.clear();
    return written;
  }

  // The room as zeros ahead of the file's first byte.
  bool KeepRoom() {
    const std::vector<char> zeros(static_cast<size_t>(std::min<std::int64_t>(room_, 64 * 1024)));
    for (std::int64_t left = room_; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<std::int64_t>(left, zeros.size()));
      if (!WriteAll(file_.get(), zeros.data(), n)) return false;
      left -= static_cast<std::int64_t>(n);
    }
    return true;
  }

  // What the finished request makes of the .part: whole, a failure that keeps it for a
  // resume, or a start over.
  PartResult::Status Conclude(const StreamOutcome& outcome) {
    const bool flushed = !file_ || WritePending();
    result_->room = room_;
    if (webPage_) {
      result_->failure = FailureKind::kOther;
      result_->message = "the server sent a page of text, not a song: " + FirstLineOfPage(pageStart_);
      return PartResult::Status::kFailed;
    }
    if (startOver_) {
      RemoveFile(resuming_->path);
      result_->restarted = true;
      return PartResult::Status::kFailed;
    }
    if (Cancelled(options_.cancel)) return Interrupted();
    if (writeFailed_ || !flushed) {
      result_->failure = FailureKind::kOther;
      result_->message = message_.empty() ? "cannot write " + result_->path : message_;
      return PartResult::Status::kFailed;
    }
    if (!alreadyWhole_ && !outcome.complete()) {
      // An error answer is stopped at its headers: its status says what went wrong.
      FailureKind failure = FailureKindOfStatus(result_->httpStatus);
      if (failure == FailureKind::kNone) failure = outcome.failure;
      result_->failure = failure == FailureKind::kNone ? FailureKind::kOther : failure;
      result_->message = message_.empty() ? outcome.message : message_;
      return PartResult::Status::kFailed;
    }
    const std::int64_t size = FileSize(result_->path) - room_;
    if (!alreadyWhole_ && total_ >= 0 && size != total_) {
      result_->failure = FailureKind::kCutShort;
      result_->message =
          "the file has " + std::to_string(size) + " of " + std::to_string(total_) + " bytes";
      return PartResult::Status::kFailed;
    }
    std::FILE* hold = KeepHoldForReading(file_.release(), result_->path, &result_->message);
    if (hold == nullptr) {
      result_->failure = FailureKind::kOther;
      return PartResult::Status::kFailed;
    }
    result_->failure = FailureKind::kNone;
    result_->message.clear();
    result_->hold = std::shared_ptr<std::FILE>(hold, FileCloser());
    return PartResult::Status::kWhole;
  }

  PartResult::Status Interrupted() {
    result_->message = "interrupted";
    return PartResult::Status::kInterrupted;
  }

  static constexpr size_t kWritePiece = 256 * 1024;
  static constexpr size_t kDirectPiece = 16 * 1024;

  const std::string& address_;
  const PartTarget& target_;
  const FileDownloadOptions& options_;
  PartResult* result_;
  std::optional<FoundPart> resuming_;
  std::int64_t have_ = 0;    // bytes of the server's file in the .part the request continues
  std::int64_t room_ = 0;    // zeros ahead of them
  std::int64_t total_ = -1;  // the whole file's length, -1 when the server did not say
  bool deciding_ = false;    // the first bytes gather to tell whether the file is MPEG
  std::string pending_;
  std::chrono::steady_clock::time_point lastFlush_;
  FileOwner file_;
  TransferProgress progress_;
  std::string message_;
  bool writeFailed_ = false;
  bool alreadyWhole_ = false;
  bool startOver_ = false;
  bool webPage_ = false;  // the answer is a page of text
  std::string pageStart_;
};

struct HoldRegistry {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> held;
};

HoldRegistry& Holds() {
  static HoldRegistry registry;
  return registry;
}

}  // namespace

std::int64_t PartRoom(const std::string& partPath) {
  FileOwner file(OpenFile(partPath, "rb"));
  if (!file) return -1;
  constexpr std::int64_t kPage = 4096;
  std::vector<char> block(64 * 1024);
  std::int64_t zeros = 0;
  for (;;) {
    const size_t n = std::fread(block.data(), 1, block.size(), file.get());
    if (n == 0) return zeros < kPage ? 0 : -1;  // nothing but zeros: nothing of the file
    const auto first = std::find_if(block.begin(), block.begin() + static_cast<long>(n),
                                    [](char c) { return c != 0; });
    zeros += first - block.begin();
    if (first == block.begin() + static_cast<long>(n)) continue;
    if (zeros < kPage) return 0;  // the file's own first bytes
    const auto next = static_cast<unsigned char>(*first);
    return zeros % kPage == 0 && (next == 'I' || next == 0xFF) ? zeros : -1;
  }
}

PartResult FetchIntoPart(const std::string& address, const PartTarget& target,
                         const FileDownloadOptions& options) {
  AdoptOlderParts(target);
  PartResult result;
  int retriesLeft = options.retries;
  int startOvers = 0;
  for (int retry = 0;;) {
    PartAttempt attempt(address, target, options, &result);
    result.status = attempt.Run();
    if (result.status != PartResult::Status::kFailed) return result;
    // A useless .part is gone: the file is asked for whole, once.
    if (attempt.startOver() && startOvers++ == 0) continue;
    if (!IsWorthRetrying(result.failure) || retriesLeft-- <= 0) return result;
    if (!SleepUnlessCancelled(RetryDelay(retry++, Jitter(options)), options.cancel)) {
      result.status = PartResult::Status::kInterrupted;
      result.message = "interrupted";
      return result;
    }
  }
}

void RemoveSongParts(const PartTarget& target) {
  for (const FoundPart& part : SongParts(target)) RemoveFile(part.path);
  AdoptOlderParts(target);
  for (const FoundPart& part : SongParts(target)) RemoveFile(part.path);
}

SongHold::~SongHold() {
  if (key_.empty()) return;
  HoldRegistry& registry = Holds();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.held.erase(key_);
  }
  registry.released.notify_all();
}

bool SongHold::Acquire(const std::string& key, const std::atomic<bool>* cancel) {
  HoldRegistry& registry = Holds();
  std::unique_lock<std::mutex> lock(registry.mutex);
  while (registry.held.count(key) > 0) {
    if (Cancelled(cancel)) return false;
    registry.released.wait_for(lock, std::chrono::milliseconds(50));
  }
  registry.held.insert(key);
  key_ = key;
  return true;
}

}  // namespace lumivo

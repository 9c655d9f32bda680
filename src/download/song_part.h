// The .part a song's bytes gather in until it is whole, and how a later run continues
// it. Nothing is kept beside it: its name says which song and which version of the
// server's file it holds, and it is held against other processes by being open.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <functional>
#include <optional>
#include <string>

#include "download/batch.h"
#include "http/failure.h"
#include "http/transport.h"

namespace lumivo {

// What a transfer reports as it goes; `total` is -1 while unknown.
struct TransferProgress {
  std::int64_t received = 0;     // bytes of the file on disk, resumed part included
  std::int64_t total = -1;
  std::int64_t resumedFrom = 0;  // bytes that were already there
};

struct FileDownloadOptions {
  std::optional<ConnectTo> connectTo;
  int retries = 2;
  HostRateLimiter* limiter = nullptr;          // none: no rate limit
  const std::atomic<bool>* cancel = nullptr;   // true: stop, keep the .part
  std::function<void(const TransferProgress&)> onProgress;
  std::function<double()> random;              // for retry jitter; none: the middle
  // A transfer slower than `speedLimit` bytes a second over `speedTime` seconds fails
  // and is retried, so that a trickling server cannot hold a job for ever; 0: no floor.
  int speedLimit = 1024;
  int speedTime = 60;
};

// A song's .part is "NAME.SONG-VERSION.part" in the song's folder, NAME the file name the
// song will most likely get: SONG tells songs of one name apart, VERSION is what the
// server called the bytes (validator and length), so that only the rest of the same
// version is ever appended. A server without a validator gives "NAME.SONG.part", which
// is never continued.
struct PartTarget {
  std::string folder;  // "" = the current one
  std::string name;    // "歌名 - 演唱.mp3"
  std::string song;    // what tells the song from others of its name (its key)
  // Zeros to keep ahead of a body that is MPEG audio, for its tag, given the answer's
  // Content-Type and the address that answered; none or 0: no room.
  std::function<std::int64_t(const std::string& contentType, const std::string& answered)> tagRoom;
};

struct PartResult {
  enum class Status { kWhole, kFailed, kInterrupted };
  Status status = Status::kFailed;
  std::string path;         // the .part
  std::int64_t room = 0;    // zeros ahead of the server's bytes in it
  std::string contentType;  // of the answer that carried the file
  std::string answered;     // the address that gave it, the last after redirects
  std::string message;      // one line on failure
  FailureKind failure = FailureKind::kNone;
  int httpStatus = 0;
  bool resumed = false;     // a range of the .part was continued
  bool restarted = false;   // a .part was there but could not be continued
  int attempts = 0;         // requests made
  // A whole .part stays held against every other download while this lives, so that it
  // can be tagged and take its name before anyone else may touch it.
  std::shared_ptr<std::FILE> hold;
};

// Gets the whole file at `address` (its bytes go out as they are) into the target's
// .part: the song's .part of an earlier run is continued with Range when the server sends
// the rest of the same version, and started over when it sends the whole file or another
// version. Whole means the length that Content-Length or Content-Range announced. A text
// or HTML answer is a failure that leaves the .part as it was. Failures worth it are
// retried (options.retries). The .part is never written through a link, and a .part that
// another process holds is a failure at once.
PartResult FetchIntoPart(const std::string& address, const PartTarget& target,
                         const FileDownloadOptions& options);

// Removes every .part of the song, of any version, and what earlier versions of the
// program left beside one (".part.meta", ".part.lock").
void RemoveSongParts(const PartTarget& target);

// The zeros kept ahead of the server's bytes in a .part: whole 4 KiB pages of them
// followed by the start of MPEG audio; -1 when leading zeros make the .part unusable.
std::int64_t PartRoom(const std::string& partPath);

// One job of this process at a time per song name and song: a second job that wants it
// (the same song twice in a list) waits for the first, then sees what it left.
class SongHold {
 public:
  SongHold() = default;
  SongHold(const SongHold&) = delete;
  SongHold& operator=(const SongHold&) = delete;
  ~SongHold();
  // False only when `cancel` turned true while waiting.
  bool Acquire(const std::string& key, const std::atomic<bool>* cancel);

 private:
  std::string key_;
};

}  // namespace lumivo

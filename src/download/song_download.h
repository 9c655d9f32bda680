// Getting a song onto the disk: the analysis of its page, the file under a safe name,
// resumable through NAME.part, and its lyrics as text. lumivo-cli and the Qt window
// both call this; it never prints.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "analysis/analyze.h"
#include "download/batch.h"
#include "http/request.h"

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

struct FileDownloadResult {
  enum class Status { kDone, kFailed, kInterrupted };
  Status status = Status::kFailed;
  std::string path;         // the final file when done
  std::string message;      // one line on failure
  FailureKind failure = FailureKind::kNone;
  int httpStatus = 0;
  std::int64_t bytes = 0;   // size of the final file
  bool resumed = false;     // a range of the .part was continued
  bool restarted = false;   // a .part was there but the server sent the whole file
  int attempts = 0;         // requests made
};

// Downloads `address` to the file that `finalPathFor(contentType)` names, through
// "<that name>.part" and its record "<that name>.part.meta" (the validator the resume
// checks with If-Range). The final name appears only when the file is whole (its
// length matches Content-Length or Content-Range when given). A .part from an earlier
// run is continued with Range when the server agrees and started over when it sends the
// whole file. `finalPathFor` is called with an empty type first, to find the .part.
// A 206 of another version than the record's (validator or total) is not appended: the
// file is started over. Nothing is written through a link at any of these names, and the
// .part is held against other downloads, in this process and others, through
// "<.part>.lock"; a held one fails at once. A text or HTML answer is a failure that
// leaves the .part as it was.
FileDownloadResult DownloadFile(const std::string& address,
                                const std::function<std::string(const std::string&)>& finalPathFor,
                                const FileDownloadOptions& options);

struct SongDownloadOptions {
  ModeBox mode = ModeBox::kAuto;
  std::string directory;    // "" = current directory
  bool lyrics = false;
  bool force = false;       // replace an existing file
  FileDownloadOptions transfer;
  SongArchive* archive = nullptr;  // skip and record finished songs
  // Called once the song's file name is known, before its transfer starts.
  std::function<void(const std::string& fileName)> onStarted;
};

struct SongDownloadResult {
  enum class Status { kDownloaded, kAlreadyThere, kInArchive, kFailed, kInterrupted };
  Status status = Status::kFailed;
  std::string key;          // "yc 10010001"; empty when the address does not say
  std::string name;         // song name, UTF-8
  std::string singer;
  std::string file;         // path of the song file (written or found)
  std::string lyricsFile;   // path of the lyrics file, when written or kept
  bool lyricsKept = false;  // the lyrics file was already there and stays
  std::string message;      // one line: why it failed, or a note (e.g. no lyrics)
  std::int64_t bytes = 0;
  bool resumed = false;
};

// One song: analysis (retried like any request), the file from the download address or,
// failing that, the external link, the lyrics when asked, and the archive line. The
// song's .part is held from the existence check to the lyrics, and an existing song or
// lyrics file is kept unless `force`.
SongDownloadResult DownloadSong(const std::string& addressUtf8, const SongDownloadOptions& options);

// One page request for the analysis, retried on time-outs, refused connections and
// 5xx answers and paced by the limiter; the body as text, empty on failure, with the
// reason in `*failure` / `*message` and the last attempt's report when given.
Text FetchPageWithRetries(const Text& address, const FileDownloadOptions& options,
                          FailureKind* failure, std::string* message, RequestReport* report);

}  // namespace lumivo

// Getting a song onto the disk: the analysis of its page, the file under a safe name,
// resumable through NAME.part, and its lyrics as text, all from the song's facts.
// lumivo-cli and the Qt window both call this; it never prints.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "analysis/analyze.h"
#include "download/batch.h"
#include "download/song_tags.h"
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
  enum class Status { kDone, kAlreadyThere, kFailed, kInterrupted };
  Status status = Status::kFailed;
  std::string path;         // the final file when done, or the one already there
  std::string message;      // one line on failure
  FailureKind failure = FailureKind::kNone;
  int httpStatus = 0;
  std::int64_t bytes = 0;   // size of the final file
  std::string warning;      // one line from the step before the rename, when it had one
  bool resumed = false;     // a range of the .part was continued
  bool restarted = false;   // a .part was there but the server sent the whole file
  int attempts = 0;         // requests made
};

// Where a download goes. The .part is named before the request, so that a rerun finds
// it; the final name only once the answer that carries the file has arrived.
struct DownloadTarget {
  std::string partPath;  // its record beside it: partPath + ".meta"
  // The final path for the answer's Content-Type and the address that gave it (the last
  // one after redirects).
  std::function<std::string(const std::string& contentType, const std::string& address)>
      finalPath;
  // Off: a final file that is already there stops the transfer at the answer's headers
  // (kAlreadyThere), and the .part stays as it was.
  bool replace = true;
  // Called once the final path is known, before the first byte of the body.
  std::function<void(const std::string& path)> onNamed;
  // Bytes to keep free ahead of the file's own in a .part begun anew, for the step
  // before the rename to fill: a tag goes there without moving the file. None: no room.
  std::function<std::int64_t(const std::string& finalPath)> headRoom;
  // Called once the .part is whole, before it is renamed to `finalPath`; returns a
  // warning, empty when none. `*headRoom` holds the room ahead of the file's bytes; the
  // step sets it to what it left there (0 when it filled or removed it), and what is
  // left is removed after it. The .part's record is removed first, so that a .part it
  // changed is never resumed (a rerun starts over).
  std::function<std::string(const std::string& partPath, const std::string& finalPath,
                            std::int64_t* headRoom)>
      beforeRename;
};

// Downloads `address` (its bytes go out as they are) through the target's .part and its
// record (the validator the resume checks with If-Range). The final name appears only
// when the file is whole (its length matches Content-Length or Content-Range when
// given). A .part from an earlier run is continued with Range when the server agrees and
// started over when it sends the whole file. A 206 of another version than the record's
// (validator or total) is not appended: the file is started over. Nothing is written
// through a link at any of these names, and the .part is held against other downloads,
// in this process and others, through "<.part>.lock"; a held one fails at once. A text
// or HTML answer is a failure that leaves the .part as it was.
FileDownloadResult DownloadFile(const std::string& address, const DownloadTarget& target,
                                const FileDownloadOptions& options);

struct SongDownloadOptions {
  ModeBox mode = ModeBox::kAuto;  // the box the song is (or was) analysed with
  std::string directory;    // "" = current directory
  std::string nameTemplate; // "" = kDefaultNameTemplate ("{name} - {singer}"); checked
  bool tags = true;         // write the facts into the file; off: the server's bytes
  Id3Version id3 = Id3Version::kV24;
  std::string pageAddress;  // the song page's address, for the tags; "" = none
  bool lyrics = false;
  bool force = false;       // replace an existing file
  FileDownloadOptions transfer;
  SongArchive* archive = nullptr;  // skip and record finished songs
  // Called once the song's file name is known, before its body arrives.
  std::function<void(const std::string& fileName)> onStarted;
};

struct SongDownloadResult {
  enum class Status { kDownloaded, kAlreadyThere, kInArchive, kFailed, kInterrupted };
  Status status = Status::kFailed;
  std::string key;          // "yc 10010001"; empty when the address does not say
  std::string name;         // song name, UTF-8, as the file name has it
  std::string singer;
  std::string file;         // path of the song file (written or found)
  std::string lyricsFile;   // path of the lyrics file, when written or kept
  bool lyricsKept = false;  // the lyrics file was already there and stays
  std::string message;      // one line: why it failed, or a note (e.g. no lyrics)
  std::int64_t bytes = 0;
  bool resumed = false;
  bool tagged = false;      // the facts were written into the file
};

// One analysed song: the file from its download address or, failing that, its external
// link, named by the name template from the facts (markup removed, references decoded,
// blanks collapsed, then made safe; "/" makes folders) with the extension
// SongFileExtension chooses, and tagged with the facts once whole, before its rename
// (a tag that cannot be written is a warning in `message`); the lyrics
// when asked (fetched from the mobile page when the analysis did not read it); the
// archive line. The song's .part is held from the existence check to the lyrics; an
// existing song or lyrics file is kept unless `force`, and another song's file of the
// same name gets a numbered name (" (2)") beside it, with a ".song" record naming the
// song beside each saved file.
SongDownloadResult SaveSong(const SongFacts& facts, const SongDownloadOptions& options);

// The singer a file is named after: 演唱, else 原唱 (covers and accompaniments name the
// original), as the page wrote it, markup removed.
std::string SingerForName(const SongFacts& facts);
// "name - singer" from the facts (the default name template), before it is made safe:
// every face names files so unless the user chose a template.
std::string SongFileStemOf(const SongFacts& facts);

// Makes the folder songs go to and checks that a file can be made in it; false with a
// one-line reason (not a folder, cannot be created, not writable). A list checks once,
// before any request.
bool PrepareSongFolder(const std::string& directory, std::string* error);

// One song from its page address: the analysis (its requests retried as a list's), then
// SaveSong.
SongDownloadResult DownloadSong(const std::string& addressUtf8, const SongDownloadOptions& options);

// FetchPageText's options for a list: the route, kept connections, the host's rate, and
// retries of time-outs, refused connections and 5xx answers (never a 4xx), waiting
// longer each time. `options` must outlive the result.
PageFetchOptions ListPageFetch(const FileDownloadOptions& options);

// One line for a page request that failed or was answered with 400 or above, naming the
// address; empty when it went well.
std::string DescribePageFailure(const Text& address, const RequestReport& report);

}  // namespace lumivo

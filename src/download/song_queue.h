// A list of songs to download, for every face: lumivo-cli download, the Qt queue window
// and the Win32 one only add addresses, press its buttons and show its items. It runs the
// songs on N worker threads with the list's rate limiter, retries, archive, .part resume
// and name template (each song through DownloadSong), and keeps each song's state.
//
// Threads: every method may be called from any thread. The events are called on the
// worker threads, never under the queue's lock, so an event may call the queue back (a
// Snapshot, a Cancel). A window should not touch its widgets from an event: it reads
// Snapshot() on a timer (about ten times a second, skipping when Revision() has not
// moved) or posts the event to its own thread.
//
//   SongQueue queue(options, events);
//   queue.Add(ExtractSongAddresses(pasted).addresses);
//   std::string error;
//   if (!queue.Start(&error)) ShowError(error);  // the folder or the archive
//   ...
//   queue.PauseAll();   // running songs stop, their .part stays; they wait again
//   queue.Resume();
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "analysis/analyze.h"
#include "download/batch.h"
#include "download/song_download.h"
#include "download/song_part.h"
#include "http/failure.h"
#include "text/text.h"

namespace lumivo {

struct SongQueueOptions {
  // Where and how songs are saved, as SongDownloadOptions says.
  ModeBox mode = ModeBox::kAuto;
  std::string directory;     // "" = the current folder
  std::string nameTemplate;  // "" = "{name} - {singer}"; check it with CheckNameTemplate
  bool tags = true;
  Id3Version id3 = Id3Version::kV24;
  bool lyrics = false;
  bool force = false;
  // How the list goes about it, as lumivo-cli's options say.
  int jobs = 4;          // songs at once, 1 to 16
  double rate = 4;       // requests a second to one host, all jobs together; 0: no limit
  int retries = 2;
  std::string archive;   // "" = none; finished songs are skipped and added
  std::optional<ConnectTo> connectTo;
  int speedLimit = 1024;
  int speedTime = 60;
  // The folder the list is kept in (kSongQueueFileName), "" = not kept. It is written
  // when addresses are added, songs end, and the queue pauses or goes.
  std::string listFolder;
};

// The list's file inside SongQueueOptions::listFolder.
inline constexpr const char* kSongQueueFileName = "song-queue.json";

enum class SongState {
  kWaiting,       // 等待
  kAnalysing,     // 分析中: the song's pages are being read
  kDownloading,   // 下载中: its bytes are arriving
  kDone,          // 已完成: saved now
  kAlreadyThere,  // 已有: its file was there already, or the archive lists it
  kFailed,        // 失败: `reason` says why
  kCancelled,     // 已取消: its .part, if any, stays for a later try
};

// The state's words for the windows (GBK): "等待", "分析中", ….
const char* SongStateWords(SongState state);
// True for the states a song does not leave by itself.
bool IsFinished(SongState state);

// One song of the list as a snapshot shows it.
struct SongQueueItem {
  int number = 0;           // 1, 2, …: its place in the list, for good
  std::string address;      // as added (UTF-8)
  std::string title;        // "singer - name" once analysed (UTF-8); "" before
  SongState state = SongState::kWaiting;
  std::int64_t received = 0;  // bytes of its file on disk, a resumed part included
  std::int64_t total = -1;    // -1 while unknown
  double speed = 0;           // bytes a second of the running transfer; 0 otherwise
  std::int64_t size = 0;      // of the saved (or kept) file once done
  std::string file;           // the saved or kept file, or the one it will most likely be
  std::string reason;         // kFailed: the whole one-line reason (English, as lumivo-cli says)
  FailureKind failure = FailureKind::kNone;  // kFailed by a request: its kind; else kNone
  Text reasonWords;           // kFailed: the reason in whole Chinese words (GBK)
  std::uint64_t revision = 0; // grows whenever the item changes
};

// "N 首：完成 a，已有 b，失败 c" and the rest, counted over a snapshot.
struct SongQueueCounts {
  int total = 0, waiting = 0, running = 0, done = 0, alreadyThere = 0, failed = 0, cancelled = 0;
};
SongQueueCounts CountSongs(const std::vector<SongQueueItem>& items);

// Called on worker threads (see the top of this file). Each may be empty.
struct SongQueueEvents {
  // A song changed state (not on progress).
  std::function<void(const SongQueueItem& item)> onState;
  // Its file's likely name is known and its bytes are about to arrive.
  std::function<void(int number, const std::string& file)> onStarted;
  // Bytes arrived; often, so keep it cheap.
  std::function<void(int number, const TransferProgress& progress)> onProgress;
  // A run of the song ended: saved, kept, in the archive, failed, or interrupted (a
  // pause or cancel; the item then waits again or is cancelled).
  std::function<void(const SongQueueItem& item, const SongDownloadResult& result)> onFinished;
  // No song runs and none can start (all finished, or paused).
  std::function<void()> onIdle;
};

class SongQueue {
 public:
  SongQueue(SongQueueOptions options, SongQueueEvents events = {});
  // Stops the workers (running songs keep their .part and wait again), keeps the list
  // when it has a folder, and returns once every worker has.
  ~SongQueue();
  SongQueue(const SongQueue&) = delete;
  SongQueue& operator=(const SongQueue&) = delete;

  // Adds addresses at the end, each once: blank ones and those already in the list are
  // left out. Returns how many were added. While started, they start as jobs free up.
  int Add(const std::vector<std::string>& addresses);

  // Opens the archive and prepares the folder (PrepareSongFolder), then starts the
  // workers; false with a one-line reason, nothing started. Again after a success: true.
  bool Start(std::string* error);
  // The options for songs that start from now on (the folder, template, lyrics and tags
  // chosen for the list); jobs, rate and archive take effect at the next Start only.
  void SetOptions(const SongQueueOptions& options);
  SongQueueOptions Options() const;

  // Running songs stop at once and wait again with their .part; nothing starts until
  // Resume.
  void PauseAll();
  void Resume();
  bool Paused() const;
  // A song failed because the disk is full: the queue paused itself (every later song
  // would fail the same way), keeping what is saved and each .part. Resume clears it.
  bool PausedForFullDisk() const;
  // A waiting song is cancelled at once, a running one as soon as its transfer stops.
  void Cancel(int number);
  void CancelAll();
  // Failed and cancelled songs wait again; returns how many.
  int RetryFailed();

  // Every song, in list order.
  std::vector<SongQueueItem> Snapshot() const;
  // One song; false when there is none of that number.
  bool Item(int number, SongQueueItem* item) const;
  int Size() const;
  // Grows whenever any song changes: a window repaints only when it moved.
  std::uint64_t Revision() const;
  // True when no song runs and none can start.
  bool Idle() const;
  // Blocks until Idle(), at most `timeout`; true when idle.
  bool WaitUntilIdle(std::chrono::milliseconds timeout) const;

  // The list's file: written whole (through a temporary file), so that a crash leaves
  // the old one. False with a one-line reason; true without a list folder.
  bool SaveList(std::string* error) const;
  // Adds the songs of the folder's list: finished ones keep their state, the others
  // (waiting, running when the program stopped) wait again. No file: true, nothing
  // added. False with a one-line reason when it cannot be read.
  bool LoadList(std::string* error);

 private:
  struct Slot;
  struct Entry;
  void Work(Slot* slot);
  void RunSong(Slot* slot, int index);
  int NextWaitingLocked();
  bool IdleLocked() const;
  void SaveSoon();
  void Changed(Entry* entry);
  void NotifyIdleIfSo();

  SongQueueOptions options_;
  SongQueueEvents events_;
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
  mutable std::mutex saveMutex_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::unordered_set<std::string> known_;  // the addresses of entries_
  size_t firstWaiting_ = 0;  // no waiting song before it
  std::vector<std::unique_ptr<Slot>> slots_;
  std::unique_ptr<HostRateLimiter> limiter_;
  std::unique_ptr<SongArchive> archive_;
  std::uint64_t revision_ = 0;
  int running_ = 0;
  bool started_ = false;
  bool paused_ = false;
  bool fullDisk_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point lastSave_{};
};

}  // namespace lumivo

/*
 * Keeps a numbered list of song addresses, downloads each on a set of worker threads, and tracks
 * each song's state, progress and failure. Every entry lives in entries_ under mutex_, and every
 * change goes through Changed, which stamps the item with a fresh revision. Start creates the
 * slots; each worker in Work waits on wake_ for a waiting song, claims it, and runs it in RunSong
 * outside the lock through DownloadSong, whose callbacks take the lock again to update the entry.
 * Events are called only after the lock is released. The list is written to JSON by SaveList
 * (right away, or throttled through SaveSoon) and read back by LoadList.
 */
#include "download/song_queue.h"

#include <algorithm>
#include <random>

#include <nlohmann/json.hpp>

#include "download/file_name.h"
#include "download/file_system.h"
#include "download/lyrics.h"
#include "download/song_failure.h"
#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

namespace {

// How often a running list rewrites its file at most; pausing, going idle and the end
// write it at once.
constexpr auto kSaveInterval = std::chrono::seconds(2);

// Each state paired with the token SaveList writes and LoadList matches, and with the label the
// windows show.
struct StateName {
  SongState state;
  const char* saved;  // in the list's file
  const char* words;  // GBK, for the windows
};
constexpr StateName kStateNames[] = {
    {SongState::kWaiting, "waiting", "等待"_gbk},
    {SongState::kAnalysing, "analysing", "分析中"_gbk},
    {SongState::kDownloading, "downloading", "下载中"_gbk},
    {SongState::kDone, "done", "已完成"_gbk},
    {SongState::kAlreadyThere, "already-there", "已有"_gbk},
    {SongState::kFailed, "failed", "失败"_gbk},
    {SongState::kCancelled, "cancelled", "已取消"_gbk},
};

// Linear search over the seven rows; a value with no row gets the waiting row.
const StateName& NameOf(SongState state) {
  for (const StateName& name : kStateNames) {
    if (name.state == state) return name;
  }
  return kStateNames[0];
}

// "A" with "" gives "A", "A" with "B" gives "A - B", and two empty parts give "".
std::string TitleOf(const std::string& singer, const std::string& name) {
  if (singer.empty() || name.empty()) return singer + name;
  return singer + " - " + name;
}

// A request's kind as the list's file keeps it: curl's number and the answer's status.
FailureKind KindFromSaved(int exitCode, int status) {
  // A saved code of 22 is resolved by the HTTP status; any other code is resolved by the exit code
  // itself.
  if (exitCode == 22) return FailureKindOfStatus(status);
  return FailureKindOfExitCode(exitCode);
}

}  // namespace

const char* SongStateWords(SongState state) { return NameOf(state).words; }

// Cancel, SaveList and LoadList use this to decide which states stay as they are.
bool IsFinished(SongState state) {
  return state == SongState::kDone || state == SongState::kAlreadyThere ||
         state == SongState::kFailed || state == SongState::kCancelled;
}

// Analysing and downloading both count as running; total counts every item, whatever its state.
SongQueueCounts CountSongs(const std::vector<SongQueueItem>& items) {
  SongQueueCounts counts;
  counts.total = static_cast<int>(items.size());
  for (const SongQueueItem& item : items) {
    switch (item.state) {
      case SongState::kWaiting: ++counts.waiting; break;
      case SongState::kAnalysing:
      case SongState::kDownloading: ++counts.running; break;
      case SongState::kDone: ++counts.done; break;
      case SongState::kAlreadyThere: ++counts.alreadyThere; break;
      case SongState::kFailed: ++counts.failed; break;
      case SongState::kCancelled: ++counts.cancelled; break;
    }
  }
  return counts;
}

// cancelRequested tells a cancel apart from a pause when the transfer comes back interrupted;
// resumedFrom and transferStart give the speed of the current run only.
struct SongQueue::Entry {
  SongQueueItem item;
  bool cancelRequested = false;
  std::int64_t resumedFrom = 0;
  std::chrono::steady_clock::time_point transferStart;
};

// One worker thread and the stop flag its song's requests watch.
struct SongQueue::Slot {
  // Atomic because the transfer reads it through song.transfer.cancel without holding mutex_.
  std::atomic<bool> stop{false};
  int index = -1;  // the entry it runs; -1: none
  std::thread thread;
};

SongQueue::SongQueue(SongQueueOptions options, SongQueueEvents events)
    : options_(std::move(options)), events_(std::move(events)) {}

// stopping_ is set under the lock so each worker's wait predicate sees it. The stop flags
// interrupt transfers in progress. The join runs after the lock is released, because a finishing
// worker needs mutex_. The final save writes any unfinished song as waiting.
SongQueue::~SongQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (const auto& slot : slots_) slot->stop = true;
  }
  wake_.notify_all();
  for (const auto& slot : slots_) {
    if (slot->thread.joinable()) slot->thread.join();
  }
  std::string ignored;
  SaveList(&ignored);
}

// Must be called with mutex_ held. Because revision_ is shared by all entries, each item's
// revision is unique, and Revision() is never less than the revision of any item.
void SongQueue::Changed(Entry* entry) {
  entry->item.revision = ++revision_;
}

// Numbers are the position plus one, and entries are never removed, so a number stays valid.
// Example: with three songs, adding {"a", " ", "a"} adds one song, numbered 4, and returns 1.
int SongQueue::Add(const std::vector<std::string>& addresses) {
  int added = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& address : addresses) {
      if (address.find_first_not_of(" \t\r\n") == std::string::npos) continue;
      if (!known_.insert(address).second) continue;
      auto entry = std::make_unique<Entry>();
      entry->item.number = static_cast<int>(entries_.size()) + 1;
      entry->item.address = address;
      Changed(entry.get());
      entries_.push_back(std::move(entry));
      ++added;
    }
  }
  // The notify lets idle workers pick up the new songs; nothing is saved when nothing was added.
  if (added > 0) {
    wake_.notify_all();
    std::string ignored;
    SaveList(&ignored);
  }
  return added;
}

// The archive is opened and the folder prepared without the lock, because both touch the disk.
// started_ is checked again afterwards in case another caller started first; that caller's archive
// is then kept and the one opened here is dropped.
bool SongQueue::Start(std::string* error) {
  SongQueueOptions options;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return true;
    options = options_;
  }
  std::unique_ptr<SongArchive> archive;
  if (!options.archive.empty()) {
    archive = std::make_unique<SongArchive>();
    if (!archive->Open(options.archive, error)) return false;
  }
  // Found once, before any request, not as a failure of every song.
  if (!PrepareSongFolder(options.directory, error)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return true;
  archive_ = std::move(archive);
  limiter_ = std::make_unique<HostRateLimiter>(options.rate);
  started_ = true;
  // A jobs value of 0 gives 1 worker and a value of 20 gives 16.
  const int jobs = std::clamp(options.jobs, 1, 16);
  for (int i = 0; i < jobs; ++i) {
    slots_.push_back(std::make_unique<Slot>());
    Slot* slot = slots_.back().get();
    // slots_ holds unique_ptrs, so the Slot pointer captured here stays valid when the vector
    // grows.
    slot->thread = std::thread([this, slot] { Work(slot); });
  }
  return true;
}

void SongQueue::SetOptions(const SongQueueOptions& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_ = options;
}

SongQueueOptions SongQueue::Options() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

// Only busy slots get a stop. Their songs return as interrupted, and RunSong sets them back to
// waiting. onIdle fires here only when no song is still running; otherwise the last worker to
// finish fires it.
void SongQueue::PauseAll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
    for (const auto& slot : slots_) {
      if (slot->index >= 0) slot->stop = true;
    }
  }
  wake_.notify_all();
  NotifyIdleIfSo();
}

// The stop flags are not cleared here; Work clears a slot's flag each time it claims a song.
void SongQueue::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
    fullDisk_ = false;
  }
  wake_.notify_all();
}

bool SongQueue::Paused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}

bool SongQueue::PausedForFullDisk() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fullDisk_;
}

// Takes a 1-based number. A waiting song is cancelled here, together with its event. A running
// song is only flagged; RunSong sets it to cancelled once DownloadSong returns interrupted. When
// nothing changed here, changed.number stays 0 and no event is sent.
void SongQueue::Cancel(int number) {
  SongQueueItem changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (number < 1 || number > static_cast<int>(entries_.size())) return;
    Entry* entry = entries_[static_cast<size_t>(number - 1)].get();
    if (IsFinished(entry->item.state)) return;
    if (entry->item.state == SongState::kWaiting) {
      entry->item.state = SongState::kCancelled;
      entry->item.speed = 0;
      Changed(entry);
      changed = entry->item;
    } else {
      entry->cancelRequested = true;
      for (const auto& slot : slots_) {
        if (slot->index == number - 1) slot->stop = true;
      }
    }
  }
  wake_.notify_all();
  if (changed.number != 0 && events_.onState) events_.onState(changed);
  NotifyIdleIfSo();
  SaveSoon();
}

// Stops every busy slot. Events are collected under the lock and called after it is released. The
// list is saved at once instead of through SaveSoon.
void SongQueue::CancelAll() {
  std::vector<SongQueueItem> changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : entries_) {
      if (entry->item.state == SongState::kWaiting) {
        entry->item.state = SongState::kCancelled;
        Changed(entry.get());
        if (events_.onState) changed.push_back(entry->item);
      } else if (!IsFinished(entry->item.state)) {
        entry->cancelRequested = true;
      }
    }
    for (const auto& slot : slots_) {
      if (slot->index >= 0) slot->stop = true;
    }
  }
  wake_.notify_all();
  for (const SongQueueItem& item : changed) events_.onState(item);
  NotifyIdleIfSo();
  std::string ignored;
  SaveList(&ignored);
}

// received and total stay as they were, so a row keeps showing its earlier progress until the song
// runs again.
int SongQueue::RetryFailed() {
  int again = 0;
  std::vector<SongQueueItem> changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry* entry = entries_[i].get();
      if (entry->item.state != SongState::kFailed && entry->item.state != SongState::kCancelled) {
        continue;
      }
      entry->item.state = SongState::kWaiting;
      entry->item.reason.clear();
      entry->item.reasonWords = Text();
      entry->item.failure = FailureKind::kNone;
      entry->cancelRequested = false;
      Changed(entry);
      // Moves the cursor back, or NextWaitingLocked would never revisit an entry it has already
      // passed.
      firstWaiting_ = std::min(firstWaiting_, i);
      if (events_.onState) changed.push_back(entry->item);
      ++again;
    }
  }
  wake_.notify_all();
  for (const SongQueueItem& item : changed) events_.onState(item);
  if (again > 0) {
    std::string ignored;
    SaveList(&ignored);
  }
  return again;
}

std::vector<SongQueueItem> SongQueue::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<SongQueueItem> items;
  items.reserve(entries_.size());
  for (const auto& entry : entries_) items.push_back(entry->item);
  return items;
}

bool SongQueue::Item(int number, SongQueueItem* item) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (number < 1 || number > static_cast<int>(entries_.size())) return false;
  *item = entries_[static_cast<size_t>(number - 1)]->item;
  return true;
}

int SongQueue::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(entries_.size());
}

std::uint64_t SongQueue::Revision() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return revision_;
}

// A running song keeps the queue busy even while paused. When the queue is not started, paused or
// stopping, it counts as idle even if songs are waiting. The scan starts at firstWaiting_ because
// no earlier entry is waiting.
bool SongQueue::IdleLocked() const {
  if (running_ > 0) return false;
  if (!started_ || paused_ || stopping_) return true;
  for (size_t i = firstWaiting_; i < entries_.size(); ++i) {
    if (entries_[i]->item.state == SongState::kWaiting) return false;
  }
  return true;
}

bool SongQueue::Idle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return IdleLocked();
}

// Woken by the notify_all calls in Work and in the control methods; the predicate is checked on
// each wake-up.
bool SongQueue::WaitUntilIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return wake_.wait_for(lock, timeout, [this] { return IdleLocked(); });
}

// Takes mutex_ through Idle, so it must be called without the lock held.
void SongQueue::NotifyIdleIfSo() {
  if (events_.onIdle && Idle()) events_.onIdle();
}

// Moves the cursor past entries that are not waiting, and the cursor stays moved. Code that sets
// an earlier entry back to waiting must therefore lower firstWaiting_, as RetryFailed, RunSong and
// LoadList do.
int SongQueue::NextWaitingLocked() {
  while (firstWaiting_ < entries_.size() &&
         entries_[firstWaiting_]->item.state != SongState::kWaiting) {
    ++firstWaiting_;
  }
  return firstWaiting_ < entries_.size() ? static_cast<int>(firstWaiting_) : -1;
}

// The lock is held except while the event is called, the song runs and the idle work is done. The
// entry is marked analysing before the unlock, so no other worker can claim the same index.
void SongQueue::Work(Slot* slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (!paused_ && NextWaitingLocked() >= 0); });
    if (stopping_) return;
    const int index = NextWaitingLocked();
    Entry* entry = entries_[static_cast<size_t>(index)].get();
    entry->item.state = SongState::kAnalysing;
    entry->item.speed = 0;
    Changed(entry);
    slot->index = index;
    // Without this reset, a stop left over from an earlier pause or cancel would interrupt the new
    // song at once.
    slot->stop = false;
    ++running_;
    const SongQueueItem started = entry->item;
    lock.unlock();
    if (events_.onState) events_.onState(started);
    RunSong(slot, index);
    lock.lock();
    slot->index = -1;
    --running_;
    // After the last song, workers and waiters are woken, onIdle is called and the whole list is
    // saved; otherwise only the notify happens.
    if (IdleLocked()) {
      lock.unlock();
      wake_.notify_all();
      if (events_.onIdle) events_.onIdle();
      std::string ignored;
      SaveList(&ignored);
      lock.lock();
    } else {
      wake_.notify_all();
    }
  }
}

// The options are copied under the lock, so SetOptions affects only songs that start after it.
void SongQueue::RunSong(Slot* slot, int index) {
  SongDownloadOptions song;
  std::string address;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    address = entries_[static_cast<size_t>(index)]->item.address;
    song.mode = options_.mode;
    song.directory = options_.directory;
    song.nameTemplate = options_.nameTemplate;
    song.tags = options_.tags;
    song.id3 = options_.id3;
    song.lyrics = options_.lyrics;
    song.force = options_.force;
    song.archive = archive_.get();
    song.transfer.connectTo = options_.connectTo;
    song.transfer.retries = options_.retries;
    song.transfer.speedLimit = options_.speedLimit;
    song.transfer.speedTime = options_.speedTime;
  }
  // limiter_ is set once in Start, before any worker exists, so it is read here without the lock.
  song.transfer.limiter = limiter_.get();
  song.transfer.cancel = &slot->stop;
  // Each thread has its own engine, seeded once, so draws from different threads never share
  // state.
  song.transfer.random = [] {
    thread_local std::mt19937 engine(std::random_device{}());
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
  };
  const int number = index + 1;
  // Sends no event; only the revision moves, and a window sees the title through Snapshot.
  song.onAnalysed = [this, index](const SongFacts& facts) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = entries_[static_cast<size_t>(index)].get();
    entry->item.title = TitleOf(SingerForName(facts), PlainTextLine(facts.name.utf8));
    Changed(entry);
  };
  song.onStarted = [this, index, number](const std::string& file) {
    SongQueueItem item;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Entry* entry = entries_[static_cast<size_t>(index)].get();
      entry->item.state = SongState::kDownloading;
      entry->item.file = file;
      entry->transferStart = std::chrono::steady_clock::now();
      entry->resumedFrom = -1;  // known with the first progress
      Changed(entry);
      item = entry->item;
    }
    if (events_.onState) events_.onState(item);
    if (events_.onStarted) events_.onStarted(number, file);
  };
  song.transfer.onProgress = [this, index, number](const TransferProgress& progress) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Entry* entry = entries_[static_cast<size_t>(index)].get();
      // resumedFrom is taken from the first progress only, so the speed counts only the bytes
      // moved in this run. Example: resumed from 3,000,000, received 5,000,000 after 2 s, giving
      // 1,000,000 bytes a second. The speed reads 0 for the first 0.05 s.
      if (entry->resumedFrom < 0) entry->resumedFrom = progress.resumedFrom;
      entry->item.received = progress.received;
      entry->item.total = progress.total;
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                           entry->transferStart).count();
      const std::int64_t moved = progress.received - std::max<std::int64_t>(entry->resumedFrom, 0);
      entry->item.speed = seconds > 0.05 && moved > 0 ? static_cast<double>(moved) / seconds : 0;
      Changed(entry);
    }
    if (events_.onProgress) events_.onProgress(number, progress);
  };

  // Runs without mutex_ for the whole download; the callbacks above take the lock themselves.
  const SongDownloadResult result = DownloadSong(address, song);

  SongQueueItem item;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = entries_[static_cast<size_t>(index)].get();
    SongQueueItem& it = entry->item;
    it.speed = 0;
    // Used when onAnalysed never ran, for example when the song failed before its facts were read.
    if (it.title.empty()) it.title = TitleOf(result.singer, result.name);
    if (!result.file.empty()) it.file = result.file;
    switch (result.status) {
      case SongDownloadResult::Status::kDownloaded:
        it.state = SongState::kDone;
        it.size = result.bytes;
        it.received = result.bytes;
        it.total = result.bytes;
        break;
      case SongDownloadResult::Status::kAlreadyThere:
        it.state = SongState::kAlreadyThere;
        // The kept file's size is read from disk and never stored below 0.
        it.size = std::max<std::int64_t>(FileSize(result.file), 0);
        break;
      case SongDownloadResult::Status::kInArchive:
        it.state = SongState::kAlreadyThere;
        break;
      case SongDownloadResult::Status::kFailed:
        it.state = SongState::kFailed;
        it.reason = result.message;
        it.failure = result.failure;
        it.reasonWords = SongFailureWords(result.message, result.failure, result.httpStatus);
        // Only the first full-disk failure while not paused pauses the queue. The other running
        // songs are stopped and come back as waiting; this slot's song has already failed.
        if (IsFullDisk(result.message) && !paused_) {
          paused_ = true;
          fullDisk_ = true;
          for (const auto& other : slots_) {
            if (other->index >= 0 && other.get() != slot) other->stop = true;
          }
        }
        break;
      case SongDownloadResult::Status::kInterrupted:
        // The cancel flag decides the outcome: cancelled, or waiting again after a pause with the
        // cursor moved back.
        if (entry->cancelRequested) {
          it.state = SongState::kCancelled;
        } else {
          it.state = SongState::kWaiting;
          firstWaiting_ = std::min(firstWaiting_, static_cast<size_t>(index));
        }
        break;
    }
    // Cleared so that a later run of this song does not end as cancelled.
    entry->cancelRequested = false;
    Changed(entry);
    item = it;
  }
  if (events_.onState) events_.onState(item);
  if (events_.onFinished) events_.onFinished(item, result);
  SaveSoon();
}

// At most one write per kSaveInterval. lastSave_ is set before the write, so calls in the next two
// seconds return at once, and their changes are written by a later SaveList call.
void SongQueue::SaveSoon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (options_.listFolder.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSave_ < kSaveInterval) return;
    lastSave_ = now;
  }
  std::string ignored;
  SaveList(&ignored);
}

// The JSON is built under mutex_ and written under saveMutex_ only, so workers are not held up by
// disk writes.
bool SongQueue::SaveList(std::string* error) const {
  nlohmann::ordered_json list;
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    folder = options_.listFolder;
    if (folder.empty()) return true;
    list["version"] = 1;
    nlohmann::ordered_json& songs = list["songs"];
    songs = nlohmann::ordered_json::array();
    for (const auto& entry : entries_) {
      const SongQueueItem& item = entry->item;
      // A song that was running when the list stopped waits again.
      const SongState state = IsFinished(item.state) ? item.state : SongState::kWaiting;
      nlohmann::ordered_json song;
      song["address"] = item.address;
      song["state"] = NameOf(state).saved;
      if (!item.title.empty()) song["title"] = item.title;
      if (!item.file.empty()) song["file"] = item.file;
      if (item.size > 0) song["size"] = item.size;
      // How far an unfinished song's .part had come, for the row until it runs again.
      if (state == SongState::kWaiting && item.received > 0) {
        song["received"] = item.received;
        song["total"] = item.total;
      }
      if (state == SongState::kFailed) {
        song["reason"] = item.reason;
        song["failure"] = ExitCodeOf(item.failure);
      }
      songs.push_back(std::move(song));
    }
  }
  // The replace handler puts replacement characters in place of invalid UTF-8 in a title or
  // address, so dump does not throw.
  const std::string bytes =
      list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  // One writer at a time: jobs that finish together share the temporary file's name.
  std::lock_guard<std::mutex> saving(saveMutex_);
  if (!MakeDirectories(folder)) {
    *error = "cannot create the folder " + folder;
    return false;
  }
  const std::string path = JoinPath(folder, kSongQueueFileName);
  const std::string temporary = path + ".new";
  // A .new file left over from an earlier failed write is removed first, because the file is
  // opened with kCreateNew.
  RemoveFile(temporary);
  {
    FileOwner file(OpenForWriting(temporary, WriteOpen::kCreateNew, error));
    if (!file) return false;
    if (!WriteAll(file.get(), bytes.data(), bytes.size())) {
      *error = "cannot write " + temporary + " (disk full?)";
      file.reset();
      RemoveFile(temporary);
      return false;
    }
  }
  // The list is replaced only by the rename, so a failure at any earlier step leaves the old list
  // in place.
  if (!RenameFile(temporary, path)) {
    *error = "cannot rename " + temporary + " to " + path;
    RemoveFile(temporary);
    return false;
  }
  return true;
}

// Songs are appended after any already in the list, and addresses already known are skipped.
bool SongQueue::LoadList(std::string* error) {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    folder = options_.listFolder;
  }
  if (folder.empty()) return true;
  const std::string path = JoinPath(folder, kSongQueueFileName);
  std::string bytes;
  {
    FileOwner file(OpenFile(path, "rb"));
    if (!file) {
      if (!FileExists(path)) return true;
      *error = "cannot read the list " + path;
      return false;
    }
    // The file is read in 64 KiB pieces until fread returns 0.
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
  }
  // Parsing with exceptions off gives a discarded value for bad JSON, which is reported as
  // damaged.
  const nlohmann::json list = nlohmann::json::parse(bytes, nullptr, false);
  if (list.is_discarded() || !list.is_object() || !list.contains("songs") ||
      !list["songs"].is_array()) {
    *error = "the list " + path + " is damaged";
    return false;
  }
  // Helpers that give "" or 0 when a key is missing or has the wrong type, so an odd song loads
  // with defaults instead of failing the whole list.
  const auto text = [](const nlohmann::json& song, const char* key) {
    const auto it = song.find(key);
    return it != song.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto number = [](const nlohmann::json& song, const char* key) -> std::int64_t {
    const auto it = song.find(key);
    return it != song.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const nlohmann::json& song : list["songs"]) {
      if (!song.is_object()) continue;
      const std::string address = text(song, "address");
      if (address.empty() || !known_.insert(address).second) continue;
      auto entry = std::make_unique<Entry>();
      SongQueueItem& item = entry->item;
      item.number = static_cast<int>(entries_.size()) + 1;
      item.address = address;
      const std::string state = text(song, "state");
      for (const StateName& name : kStateNames) {
        // Only finished tokens are adopted; any other token, "waiting" included, leaves the
        // default waiting state.
        if (state == name.saved && IsFinished(name.state)) item.state = name.state;
      }
      item.title = text(song, "title");
      item.file = text(song, "file");
      item.size = number(song, "size");
      if (item.state == SongState::kWaiting) {
        item.received = number(song, "received");
        // A missing total becomes -1, meaning unknown, as in a fresh item.
        item.total = song.contains("total") ? number(song, "total") : -1;
      }
      if (item.state == SongState::kFailed) {
        item.reason = text(song, "reason");
        // The status stands in the reason ("the server answered 404"): the words find it.
        item.failure = KindFromSaved(static_cast<int>(number(song, "failure")), 0);
        item.reasonWords = SongFailureWords(item.reason, item.failure);
      }
      Changed(entry.get());
      entries_.push_back(std::move(entry));
    }
    // Reset so that the loaded waiting songs are found even if the cursor had moved past their
    // positions.
    firstWaiting_ = 0;
  }
  // Workers that are already started pick up the loaded waiting songs.
  wake_.notify_all();
  return true;
}

}  // namespace lumivo

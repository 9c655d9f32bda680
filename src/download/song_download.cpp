#include "download/song_download.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "analysis/recipes.h"
#include "download/file_name.h"
#include "download/file_system.h"
#include "download/lyrics.h"
#include "download/name_template.h"
#include "download/part_record.h"
#include "http/stream_request.h"
#include "http/url.h"
#include "text/encoding.h"
#include "text/extract.h"
#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

namespace {

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

PartRecord ReadPartRecord(const std::string& path) {
  FileOwner file(OpenFile(path, "rb"));
  if (!file) return PartRecord();
  std::string contents;
  char buffer[1024];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) contents.append(buffer, n);
  return ParsePartRecord(contents);
}

// A new empty file at `path` in place of whatever plain file was there; null, with the
// reason, when a link or anything else is in the way.
std::FILE* CreateAnew(const std::string& path, std::string* error) {
  if (IsLink(path)) {
    *error = path + " is a link; nothing is written through it";
    return nullptr;
  }
  RemoveFile(path);
  return OpenForWriting(path, WriteOpen::kCreateNew, error);
}

bool WritePartRecord(const std::string& path, const PartRecord& record, std::string* error) {
  FileOwner file(CreateAnew(path, error));
  if (!file) return false;
  const std::string text = PartRecordText(record);
  if (!WriteAll(file.get(), text.data(), text.size())) {
    *error = "cannot write " + path + " (disk full?)";
    return false;
  }
  return true;
}

// Renames the finished file into place, never onto a link.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* error) {
  if (IsLink(to)) {
    *error = to + " is a link; nothing is written through it";
    return false;
  }
  if (!RenameFile(from, to)) {
    *error = "cannot rename " + from + " to " + to;
    return false;
  }
  return true;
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

// Reserves a .part for one download: once in this run, where jobs share the process,
// and through "<.part>.lock" against other processes.
class PartLock {
 public:
  PartLock() = default;
  PartLock(const PartLock&) = delete;
  PartLock& operator=(const PartLock&) = delete;
  ~PartLock() { Release(); }

  // With `wait`, a name that another job of this run holds is waited for (until
  // `*cancel`); without, and always for another process, it fails at once.
  bool Acquire(const std::string& partPath, std::string* error, bool wait = false,
               const std::atomic<bool>* cancel = nullptr) {
    Release();
    {
      Registry& registry = TheRegistry();
      std::unique_lock<std::mutex> lock(registry.mutex);
      while (registry.parts.count(partPath) > 0) {
        if (!wait || Cancelled(cancel)) {
          *error = Cancelled(cancel) ? "interrupted"
                                     : partPath + " is being written by another job";
          return false;
        }
        registry.released.wait_for(lock, std::chrono::milliseconds(50));
      }
      registry.parts.insert(partPath);
    }
    reserved_ = partPath;
    return file_.emplace().Acquire(partPath + ".lock", error);
  }

  void Release() {
    file_.reset();  // unlocked before the name is free for another job of this run
    if (reserved_.empty()) return;
    Registry& registry = TheRegistry();
    {
      std::lock_guard<std::mutex> lock(registry.mutex);
      registry.parts.erase(reserved_);
    }
    registry.released.notify_all();
    reserved_.clear();
  }

 private:
  struct Registry {
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::string> parts;
  };
  static Registry& TheRegistry() {
    static Registry registry;
    return registry;
  }
  std::string reserved_;
  std::optional<FileLock> file_;
};

double Jitter(const FileDownloadOptions& options) {
  return options.random ? options.random() : 0.5;
}

void Pace(const Text& address, const FileDownloadOptions& options) {
  if (options.limiter != nullptr) options.limiter->Wait(UrlHost(address).Str(), options.cancel);
}

// One request of a download, writing into the .part.
struct Attempt {
  FileDownloadResult::Status status = FileDownloadResult::Status::kFailed;
  FailureKind failure = FailureKind::kOther;
  std::string message;
  int httpStatus = 0;
  bool startOver = false;    // the .part is useless: try again from zero at once
  std::string finalPath;     // decided at the answer's headers
};

// One request into the .part, in the order it happens: what to ask for (the rest of the
// .part, or the whole file), the answer's headers (name the file, then append, start
// anew or stop), its body, and what the outcome makes of the .part.
class PartAttempt {
 public:
  PartAttempt(const std::string& address, const DownloadTarget& target,
              const FileDownloadOptions& options, FileDownloadResult* result)
      : address_(address),
        target_(target),
        options_(options),
        result_(result),
        partPath_(target.partPath),
        recordPath_(target.partPath + ".meta"),
        record_(ReadPartRecord(recordPath_)) {}

  Attempt Run() {
    const std::string extra = PlanRange();
    Pace(Text(address_), options_);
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
  // The headers that ask for the rest of the .part, when its record allows a resume.
  std::string PlanRange() {
    room_ = record_.headRoom;
    have_ = FileSize(partPath_) - room_;
    canResume_ = have_ > 0 && !record_.validator.empty() && record_.address == address_;
    if (!canResume_) {
      have_ = 0;
      room_ = 0;
      return std::string();
    }
    return "Range: bytes=" + std::to_string(have_) + "-\r\nIf-Range: " + record_.validator;
  }

  bool OnHeaders(int status, const std::string& headers, const std::string& answered) {
    attempt_.httpStatus = status;
    if ((status == 200 || status == 206) && IsWebPageType(ResponseHeader(headers, "Content-Type"))) {
      webPage_ = true;
      return true;
    }
    if (canResume_ && status == 206) {
      const std::int64_t total = RestOfThePart(headers);
      if (attempt_.startOver || !NameFile(headers, answered)) return false;
      file_.reset(OpenForWriting(partPath_, WriteOpen::kAppendExisting, &attempt_.message));
      WriteWithoutTheFileBuffer();
      progress_.resumedFrom = have_;
      progress_.received = have_;
      progress_.total = total;
      result_->resumed = true;
    } else if (status == 200) {
      if (!NameFile(headers, answered)) return false;
      StartWhole(headers);
    } else if (canResume_ && status == 416) {
      const ContentRange range = ParseContentRange(ResponseHeader(headers, "Content-Range"));
      alreadyWhole_ = range.total == have_;
      attempt_.startOver = !alreadyWhole_;
      // The .part holds the file; this answer does not, so its type says nothing.
      if (alreadyWhole_) NameFile("", answered);
      return false;
    } else {
      attempt_.message = "the server answered " + std::to_string(status);
      return false;
    }
    if (!file_) {
      writeFailed_ = true;
      if (attempt_.message.empty()) attempt_.message = "cannot write " + partPath_;
      return false;
    }
    if (options_.onProgress) options_.onProgress(progress_);
    return true;
  }

  // A 206 continues the .part only when it is the rest of the recorded version; else
  // startOver is set. Returns the whole file's length from Content-Range.
  std::int64_t RestOfThePart(const std::string& headers) {
    const ContentRange range = ParseContentRange(ResponseHeader(headers, "Content-Range"));
    if (range.first != have_) {
      attempt_.startOver = true;
      attempt_.message = "the server answered another range than asked for";
    } else if (ValidatorOf(headers) != record_.validator ||
               (record_.total >= 0 && range.total != record_.total)) {
      // A server that honours Range but ignores If-Range sends the rest of whatever
      // version it has now; appended to the .part it would splice two songs.
      attempt_.startOver = true;
      attempt_.message = "the server sent the rest of another version of the file";
    }
    return range.total;
  }

  // A 200: the whole file anew, over a .part that the server would not continue.
  void StartWhole(const std::string& headers) {
    if (canResume_) result_->restarted = true;
    progress_.total = ParseByteCount(ResponseHeader(headers, "Content-Length"));
    room_ = target_.headRoom ? std::max<std::int64_t>(0, target_.headRoom(attempt_.finalPath)) : 0;
    file_.reset(CreateAnew(partPath_, &attempt_.message));
    WriteWithoutTheFileBuffer();
    if (file_ && !KeepRoom()) file_.reset();
    if (file_ && !WritePartRecord(recordPath_,
                                  {address_, ValidatorOf(headers), progress_.total, room_},
                                  &attempt_.message)) {
      file_.reset();
    }
  }

  // The .part is written without the file's own buffer: a large piece goes to the disk
  // as it came, with no copy on the way, and small ones (a slow link) gather in `pending_`
  // until a quarter of a megabyte has come or half a second has passed. So what arrives
  // reaches the .part within a moment however slowly it comes, and a killed process
  // loses no more; what it had not written is only asked again.
  void WriteWithoutTheFileBuffer() {
    if (!file_) return;
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    lastFlush_ = std::chrono::steady_clock::now();
  }

  bool Store(std::string_view piece) {
    if (pending_.empty() && piece.size() >= kDirectPiece) {
      return WriteAll(file_.get(), piece.data(), piece.size());
    }
    pending_.append(piece);
    const auto now = std::chrono::steady_clock::now();
    if (pending_.size() < kWritePiece && now - lastFlush_ < std::chrono::milliseconds(500)) {
      return true;
    }
    lastFlush_ = now;
    return WritePending();
  }

  bool WritePending() {
    const bool written = WriteAll(file_.get(), pending_.data(), pending_.size());
    pending_.clear();
    return written;
  }

  // The head room as zeros ahead of the file's first byte.
  bool KeepRoom() {
    const std::vector<char> zeros(static_cast<size_t>(std::min<std::int64_t>(room_, 64 * 1024)));
    for (std::int64_t left = room_; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<std::int64_t>(left, zeros.size()));
      if (std::fwrite(zeros.data(), 1, n, file_.get()) != n) {
        attempt_.message = "cannot write " + partPath_ + " (disk full?)";
        return false;
      }
      left -= static_cast<std::int64_t>(n);
    }
    return true;
  }

  // The final name comes from the answer that carries the file, and is checked here,
  // before a byte of it is written.
  bool NameFile(const std::string& headers, const std::string& answered) {
    attempt_.finalPath = target_.finalPath(ResponseHeader(headers, "Content-Type"), answered);
    if (!target_.replace && FileExists(attempt_.finalPath)) {
      alreadyThere_ = true;
      return false;
    }
    if (target_.onNamed) target_.onNamed(attempt_.finalPath);
    return true;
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
      attempt_.message = "cannot write " + partPath_ + " (disk full?)";
      return false;
    }
    progress_.received += static_cast<std::int64_t>(piece.size());
    if (options_.onProgress) options_.onProgress(progress_);
    return !Cancelled(options_.cancel);
  }

  // What the finished request makes of the .part: the final file, a failure that keeps
  // it for a resume, or a start over.
  Attempt Conclude(const StreamOutcome& outcome) {
    const bool flushed = !file_ || WritePending();
    file_.reset();
    if (alreadyThere_) {
      attempt_.status = FileDownloadResult::Status::kAlreadyThere;
      attempt_.failure = FailureKind::kNone;
      return attempt_;
    }
    if (webPage_) {
      attempt_.failure = FailureKind::kOther;
      attempt_.message = "the server sent a page of text, not a song: " + FirstLineOfPage(pageStart_);
      return attempt_;
    }
    if (attempt_.startOver) {
      RemoveFile(partPath_);
      RemoveFile(recordPath_);
      return attempt_;
    }
    if (Cancelled(options_.cancel)) return Interrupted();
    if (writeFailed_ || !flushed) {
      attempt_.failure = FailureKind::kOther;
      if (attempt_.message.empty()) attempt_.message = "cannot write " + partPath_;
      return attempt_;
    }
    if (!alreadyWhole_ && !outcome.complete()) {
      // An error answer is stopped at its headers: its status says what went wrong.
      attempt_.failure = FailureKindOfStatus(attempt_.httpStatus);
      if (attempt_.failure == FailureKind::kNone) attempt_.failure = outcome.failure;
      if (attempt_.failure == FailureKind::kNone) attempt_.failure = FailureKind::kOther;
      if (attempt_.message.empty()) attempt_.message = outcome.message;
      return attempt_;
    }
    return Finish();
  }

  // The .part is whole when its length is what the server announced: it takes its name.
  Attempt Finish() {
    const std::int64_t size = FileSize(partPath_) - room_;
    if (!alreadyWhole_ && progress_.total >= 0 && size != progress_.total) {
      attempt_.failure = FailureKind::kCutShort;
      attempt_.message = "the file has " + std::to_string(size) + " of " +
                         std::to_string(progress_.total) + " bytes";
      return attempt_;
    }
    std::int64_t roomLeft = room_;
    if (target_.beforeRename) {
      RemoveFile(recordPath_);
      result_->warning = target_.beforeRename(partPath_, attempt_.finalPath, &roomLeft);
    }
    if (roomLeft > 0) {
      RemoveFile(recordPath_);  // its offsets no longer hold once the room goes
      if (!ReplaceLeadingBytes(partPath_, "", roomLeft, &attempt_.message)) {
        attempt_.failure = FailureKind::kOther;
        return attempt_;
      }
    }
    if (!MoveIntoPlace(partPath_, attempt_.finalPath, &attempt_.message)) {
      attempt_.failure = FailureKind::kOther;
      return attempt_;
    }
    RemoveFile(recordPath_);
    attempt_.status = FileDownloadResult::Status::kDone;
    attempt_.failure = FailureKind::kNone;
    result_->path = attempt_.finalPath;
    result_->bytes = FileSize(attempt_.finalPath);
    return attempt_;
  }

  Attempt Interrupted() {
    attempt_.status = FileDownloadResult::Status::kInterrupted;
    attempt_.message = "interrupted";
    return attempt_;
  }

  const std::string& address_;
  const DownloadTarget& target_;
  const FileDownloadOptions& options_;
  FileDownloadResult* result_;
  const std::string partPath_;
  const std::string recordPath_;
  const PartRecord record_;
  std::int64_t have_ = 0;   // bytes of the file in the .part that the request continues
  std::int64_t room_ = 0;   // head room ahead of them
  bool canResume_ = false;
  Attempt attempt_;
  static constexpr size_t kWritePiece = 256 * 1024;
  static constexpr size_t kDirectPiece = 16 * 1024;
  std::string pending_;
  std::chrono::steady_clock::time_point lastFlush_;
  FileOwner file_;
  TransferProgress progress_;
  bool writeFailed_ = false;
  bool alreadyWhole_ = false;
  bool alreadyThere_ = false;
  bool webPage_ = false;  // the answer is a page of text
  std::string pageStart_;
};

// The analysis as the window runs it, with the box's lines only counted: the facts come
// in the record.
class CountingWindow : public AnalysisWindow {
 public:
  CountingWindow(Text address, ModeBox mode) : address_(std::move(address)), mode_(mode) {}
  Text ReadAddress() override { return address_; }
  bool IsChecked(ModeBox box) override { return box == mode_; }
  void SetInfoText(const Text&) override { lines_ = 0; }
  void AppendInfoText(const Text&) override { ++lines_; }
  int Lines() const { return lines_; }

 private:
  Text address_;
  ModeBox mode_;
  int lines_ = 0;
};

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
  const std::string part = path + ".part";
  {
    FileOwner file(CreateAnew(part, error));
    if (!file) return false;
    if (!WriteAll(file.get(), bytes.data(), bytes.size())) {
      *error = "cannot write " + part + " (disk full?)";
      return false;
    }
  }
  return MoveIntoPlace(part, path, error);
}

// The small record beside a saved song that says which song it is: "yc 10010001".
std::string SongRecordPath(const std::string& songPath) { return songPath + ".song"; }

// False only when the record beside `songPath` names another song; a file without one
// (saved before records were kept, or by the user) counts as this song, as it always did.
bool MayBeThisSong(const std::string& songPath, const std::string& key) {
  if (key.empty()) return true;
  FileOwner file(OpenFile(SongRecordPath(songPath), "rb"));
  if (!file) return true;
  char buffer[256];
  const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
  const std::vector<std::string> lines = ParseAddressList(std::string_view(buffer, n));
  return lines.empty() || lines.front() == key;
}

std::string_view TrimmedBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}


// Where earlier versions kept a song's .part: named from the box's GBK values (trimmed,
// not cleaned) and the first address's extension, whatever it was.
std::string OlderPartPath(const SongFacts& facts, const std::string& directory,
                          const std::string& firstAddress) {
  const auto boxValue = [](const Text& value) {
    return GbkToUtf8(TrimBoth(ReplaceMany(value, std::nullopt, 0, false, "\r\n", "")));
  };
  std::string singer = boxValue(facts.singer.gbk);
  if (singer.empty()) singer = boxValue(facts.originalSinger.gbk);
  std::string extension = AddressExtension(firstAddress);
  if (extension.empty()) extension = ".mp3";
  return JoinPath(directory,
                  SafeFileName(SongFileStem(GbkToUtf8(facts.name.gbk), singer), extension)) +
         ".part";
}

// An older run's .part under its old name is carried over to `partPath` (and resumed
// there), or removed when `partPath` has one of its own.
void AdoptOlderPart(const std::string& older, const std::string& partPath) {
  if (older == partPath || !FileExists(older)) return;
  if (!FileExists(partPath) && RenameFile(older, partPath)) {
    if (FileExists(older + ".meta")) RenameFile(older + ".meta", partPath + ".meta");
    return;
  }
  RemoveFile(older);
  RemoveFile(older + ".meta");
}

// Several notes of one song go out as one line.
void AddNote(std::string* message, const std::string& note) {
  if (note.empty()) return;
  *message += (message->empty() ? "" : "; ") + note;
}

// The lyrics markup as the page wrote it: the facts', or, when the analysis did not read
// the mobile page (a hand-picked box), that page's.
std::string LyricsMarkupFor(const SongFacts& facts, const SongDownloadOptions& options) {
  if (!facts.lyricsMarkup.utf8.empty() || options.mode == ModeBox::kAuto ||
      TextLength(facts.category.gbk) == 0 || TextLength(facts.number.gbk) == 0) {
    return facts.lyricsMarkup.utf8;
  }
  const Text page =
      FetchPageText(BuildMobilePageAddress(facts.category.gbk, facts.number.gbk),
                    ListPageFetch(options.transfer));
  return ExtractLyricsUtf8(page.View());
}

// DownloadFile once its .part is held.
FileDownloadResult DownloadHeld(const std::string& address, const DownloadTarget& target,
                                const FileDownloadOptions& options) {
  FileDownloadResult result;
  int retriesLeft = options.retries;
  int startOvers = 0;
  for (int retry = 0;;) {
    const Attempt attempt = PartAttempt(address, target, options, &result).Run();
    result.status = attempt.status;
    result.failure = attempt.failure;
    result.message = attempt.message;
    result.httpStatus = attempt.httpStatus;
    if (attempt.status == FileDownloadResult::Status::kAlreadyThere) result.path = attempt.finalPath;
    if (attempt.status != FileDownloadResult::Status::kFailed) return result;
    // A useless .part is removed and the file asked for whole, once.
    if (attempt.startOver && startOvers++ == 0) {
      result.restarted = true;
      continue;
    }
    if (!IsWorthRetrying(attempt.failure) || retriesLeft-- <= 0) return result;
    if (!SleepUnlessCancelled(RetryDelay(retry++, Jitter(options)), options.cancel)) {
      result.status = FileDownloadResult::Status::kInterrupted;
      result.message = "interrupted";
      return result;
    }
  }
}

}  // namespace

FileDownloadResult DownloadFile(const std::string& address, const DownloadTarget& target,
                                const FileDownloadOptions& options) {
  PartLock lock;
  std::string error;
  if (!lock.Acquire(target.partPath, &error)) {
    FileDownloadResult result;
    result.failure = FailureKind::kOther;
    result.message = error;
    return result;
  }
  return DownloadHeld(address, target, options);
}

std::string SingerForName(const SongFacts& facts) {
  std::string singer = PlainTextLine(facts.singer.utf8);
  return singer.empty() ? PlainTextLine(facts.originalSinger.utf8) : singer;
}

std::string SongFileStemOf(const SongFacts& facts) {
  return ExpandNameTemplate(kDefaultNameTemplate, NameFieldsOf(facts), "").stem;
}

PageFetchOptions ListPageFetch(const FileDownloadOptions& options) {
  PageFetchOptions fetch;
  fetch.connectTo = options.connectTo ? &*options.connectTo : nullptr;
  // A job's requests to one host share its connection.
  fetch.reuseConnection = true;
  fetch.beforeRequest = [&options](const Text& address) { Pace(address, options); };
  fetch.stopRequested = [&options] { return Cancelled(options.cancel); };
  fetch.again = [&options](const RequestReport& report, int retriesSoFar) {
    if (!IsWorthRetrying(report.Kind()) || retriesSoFar >= options.retries) return false;
    return SleepUnlessCancelled(RetryDelay(retriesSoFar, Jitter(options)), options.cancel);
  };
  return fetch;
}

std::string DescribePageFailure(const Text& address, const RequestReport& report) {
  if (!report.FailedOrErrorStatus()) return std::string();
  const std::string what =
      report.Failed() ? report.message
                      : std::string(FailurePhrase(report.Kind())) + " " + std::to_string(report.status);
  return what + " (" + GbkToUtf8(address) + ")";
}

namespace {

// The addresses a song's file may come from, as the page wrote them: the download
// address, then the external link, each once.
std::vector<std::string> SongSources(const SongFacts& facts) {
  std::vector<std::string> sources;
  for (const Fact* address : {&facts.downloadAddress, &facts.externalLink}) {
    const std::string source(TrimmedBlanks(address->utf8));
    if (!source.empty() && (sources.empty() || sources.front() != source)) {
      sources.push_back(source);
    }
  }
  return sources;
}

// A song's name, held from the existence check to the lyrics.
struct ReservedName {
  PartLock lock;
  int sameName = 1;     // 1: the plain name; n: "NAME (n)"
  std::string guessed;  // the song's path with the extension the facts suggest
};

// The first name that is free or holds this very song: another song with the same safe
// name is neither kept in its place nor replaced, this one gets " (2)". No other job or
// process decides on the name meanwhile; a job of this run that holds it is waited for.
// False with the reason (or "interrupted") in `*error`.
bool ReserveName(const std::string& directory, const std::string& stem,
                 const std::string& extension, const std::string& key,
                 const SongDownloadOptions& options, ReservedName* name, std::string* error) {
  for (name->sameName = 1;; ++name->sameName) {
    name->guessed = JoinPath(directory, NumberedFileName(stem, extension, name->sameName));
    if (!name->lock.Acquire(name->guessed + ".part", error, true, options.transfer.cancel)) {
      return false;
    }
    if (!FileExists(name->guessed) || MayBeThisSong(name->guessed, key)) return true;
  }
}

// Bytes of a .part that its record says came from `source`; 0 for any other.
std::int64_t PartBytesFrom(const std::string& partPath, const std::string& source) {
  const PartRecord record = ReadPartRecord(partPath + ".meta");
  const std::int64_t size = FileSize(partPath) - record.headRoom;
  if (size <= 0 || record.address != source) return 0;
  return size;
}

// A song has a .part for each source that gave bytes, so that falling back to the
// external link keeps what the download address gave (and the reverse), and a rerun
// continues each from its own source. A source writes the .part whose record names it;
// else the first, unless that holds another source's bytes.
std::string PartForSource(const std::string& source, const std::vector<std::string>& sources,
                          const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (PartBytesFrom(part, source) > 0) return part;
  }
  for (const std::string& part : parts) {
    bool another = false;
    for (const std::string& other : sources) {
      if (other != source && PartBytesFrom(part, other) > 0) another = true;
    }
    if (!another) return part;
  }
  return parts.front();
}

// The sources in the order tried: the one whose .part holds the most bytes first (a
// rerun continues it rather than start another from zero), else the page's order.
std::vector<std::string> OrderByProgress(std::vector<std::string> sources,
                                         const std::vector<std::string>& parts) {
  const auto held = [&parts](const std::string& source) {
    std::int64_t most = 0;
    for (const std::string& part : parts) most = std::max(most, PartBytesFrom(part, source));
    return most;
  };
  std::stable_sort(sources.begin(), sources.end(),
                   [&held](const std::string& a, const std::string& b) { return held(a) > held(b); });
  return sources;
}

// How a song's file is tagged: the room its tag needs ahead of a file with this
// extension, and the tag written into the whole .part, filling that room; none: untagged.
struct SongTagging {
  std::function<std::int64_t(const std::string& extension)> headRoom;
  std::function<std::string(const std::string& part, const std::string& extension,
                            std::int64_t* headRoom)>
      write;
};

// The song's file from the first source that gives it whole, named by the answer, and
// tagged (when asked) before its rename; `*tried` is the last source asked.
FileDownloadResult FetchSongFile(
    const std::vector<std::string>& sources, const ReservedName& name,
    const std::function<std::string(const std::string&)>& pathFor, const std::string& format,
    const SongDownloadOptions& options, const SongTagging& tagging, std::string* tried) {
  const std::vector<std::string> parts = {name.guessed + ".part", name.guessed + ".2.part"};
  // Said once a name, however many attempts and addresses it takes.
  std::string named;
  const auto onNamed = [&](const std::string& path) {
    if (path == named) return;
    named = path;
    if (options.onStarted) options.onStarted(path);
  };
  FileDownloadResult transfer;
  for (const std::string& source : OrderByProgress(sources, parts)) {
    *tried = source;
    DownloadTarget target;
    target.partPath = PartForSource(source, sources, parts);
    std::string extension;
    target.finalPath = [&](const std::string& contentType, const std::string& answered) {
      extension = SongFileExtension(contentType, answered, format, source);
      return pathFor(extension);
    };
    if (tagging.write) {
      target.headRoom = [&](const std::string&) { return tagging.headRoom(extension); };
      target.beforeRename = [&](const std::string& part, const std::string&,
                                std::int64_t* room) { return tagging.write(part, extension, room); };
    }
    target.replace = options.force;
    target.onNamed = onNamed;
    transfer = DownloadHeld(source, target, options.transfer);
    if (transfer.status != FileDownloadResult::Status::kFailed) break;
  }
  if (transfer.status == FileDownloadResult::Status::kDone) {
    // The other source's bytes are of no further use.
    for (const std::string& part : parts) {
      RemoveFile(part);
      RemoveFile(part + ".meta");
    }
  }
  return transfer;
}

// The transfer's outcome as the song's; false when the song goes no further.
bool TakeTransfer(const FileDownloadResult& transfer, const std::string& source,
                  SongDownloadResult* result) {
  result->resumed = transfer.resumed;
  switch (transfer.status) {
    case FileDownloadResult::Status::kInterrupted:
      result->status = SongDownloadResult::Status::kInterrupted;
      result->message = "interrupted";
      return false;
    case FileDownloadResult::Status::kFailed:
      result->message = "cannot download " + source + ": " + transfer.message;
      return false;
    case FileDownloadResult::Status::kAlreadyThere:
      result->status = SongDownloadResult::Status::kAlreadyThere;
      result->file = transfer.path;
      result->message = "kept the existing " + transfer.path + " (--force replaces it)";
      return true;
    case FileDownloadResult::Status::kDone:
      result->status = SongDownloadResult::Status::kDownloaded;
      result->file = transfer.path;
      result->bytes = transfer.bytes;
      result->message = transfer.warning;
      if (!result->key.empty()) {
        std::string error;
        FileOwner record(CreateAnew(SongRecordPath(transfer.path), &error));
        const std::string line = result->key + "\n";
        if (!record || !WriteAll(record.get(), line.data(), line.size())) {
          // The song is whole; without its record a rerun only takes it for this song.
          AddNote(&result->message,
                  error.empty() ? "cannot write " + SongRecordPath(transfer.path) : error);
        }
      }
      return true;
  }
  return false;
}

// The lyrics beside the song, unless a file is there and not `force`: a user's edited
// lyrics are theirs, as the song is. False when they could not be written.
bool SaveLyrics(const std::string& lines, const std::string& lyricsPath,
                const SongDownloadOptions& options, SongDownloadResult* result) {
  if (!options.force && (FileExists(lyricsPath) || IsLink(lyricsPath))) {
    result->lyricsFile = lyricsPath;
    result->lyricsKept = true;
    return true;
  }
  if (lines.empty()) {
    AddNote(&result->message, "no lyrics on the song's page");
    return true;
  }
  const TextFileConvention convention = SystemTextFileConvention();
  if (!WriteWholeFile(lyricsPath, LyricsFileBytes(lines, convention.byteOrderMark, convention.lineEnd),
                      &result->message)) {
    return false;
  }
  result->lyricsFile = lyricsPath;
  return true;
}

}  // namespace

bool PrepareSongFolder(const std::string& directory, std::string* error) {
  const std::string shown = directory.empty() ? "." : directory;
  if (!MakeDirectories(directory)) {
    *error = FileExists(directory) ? shown + " is not a folder" : "cannot create the folder " + shown;
    return false;
  }
  // A file made and removed at once: permissions, a read-only medium and ACLs all show.
  const std::string probe = JoinPath(
      directory, ".lumivo-write-test-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string reason;
  FileOwner file(OpenForWriting(probe, WriteOpen::kCreateNew, &reason));
  if (!file) {
    *error = "cannot write in the folder " + shown;
    return false;
  }
  file.reset();
  RemoveFile(probe);
  return true;
}

SongDownloadResult SaveSong(const SongFacts& facts, const SongDownloadOptions& options) {
  SongDownloadResult result;
  result.key = SongKey(facts.category.utf8, facts.number.utf8);
  result.name = PlainTextLine(facts.name.utf8);
  result.singer = SingerForName(facts);
  // Addresses go out as the page wrote them.
  const std::vector<std::string> sources = SongSources(facts);
  if (sources.empty()) {
    result.message = "the analysis found neither a download address nor an external link";
    return result;
  }
  const std::string format = PlainTextLine(facts.format.utf8);
  const std::string_view nameTemplate =
      options.nameTemplate.empty() ? kDefaultNameTemplate : std::string_view(options.nameTemplate);
  const NameFields fields = NameFieldsOf(facts);
  // The song's folder and stem for an extension (a template may name it), the folder made.
  std::string folderError;
  const auto placeFor = [&](const std::string& extension, std::string* stem) {
    const SongName songName = ExpandNameTemplate(nameTemplate, fields, extension);
    const std::string directory = JoinPath(options.directory, songName.folders);
    if (!MakeDirectories(directory) && folderError.empty()) {
      folderError = "cannot create the folder " + directory;
    }
    *stem = songName.stem;
    return directory;
  };

  // The .part is named before any answer, from what the facts say; the file is named by
  // the answer that carries it.
  const std::string guessedExtension = SongFileExtension("", "", format, sources.front());
  std::string stem;
  const std::string directory = placeFor(guessedExtension, &stem);
  if (!folderError.empty()) {
    result.message = folderError;
    return result;
  }
  ReservedName name;
  if (!ReserveName(directory, stem, guessedExtension, result.key, options, &name,
                   &result.message)) {
    if (Cancelled(options.transfer.cancel)) result.status = SongDownloadResult::Status::kInterrupted;
    return result;
  }
  const auto pathFor = [&](const std::string& extension) {
    std::string extensionStem;
    const std::string folder = placeFor(extension, &extensionStem);
    return JoinPath(folder, NumberedFileName(extensionStem, extension, name.sameName));
  };
  // The lyrics' lines, read once for the tags and the lyrics file.
  std::optional<std::string> lyricsLines;
  const auto lyrics = [&]() -> const std::string& {
    if (!lyricsLines) lyricsLines = LyricsPlainText(LyricsMarkupFor(facts, options));
    return *lyricsLines;
  };
  SongTagging tagging;
  if (options.tags) {
    tagging.headRoom = [&](const std::string& extension) -> std::int64_t {
      if (extension != ".mp3") return 0;
      return Id3HeadRoom(SongTagsOf(facts, options.pageAddress, lyrics()), options.id3);
    };
    tagging.write = [&](const std::string& part, const std::string& extension,
                        std::int64_t* headRoom) {
      const TagWriteResult tagged =
          WriteSongTags(part, extension, SongTagsOf(facts, options.pageAddress, lyrics()),
                        options.id3, *headRoom);
      *headRoom = tagged.headRoomLeft;
      result.tagged = tagged.written;
      return tagged.written ? std::string() : "not tagged: " + tagged.message;
    };
  }
  if (name.sameName == 1) {
    AdoptOlderPart(OlderPartPath(facts, options.directory, sources.front()), name.guessed + ".part");
  }

  FileDownloadResult transfer;
  std::string tried = sources.front();
  if (!options.force && FileExists(name.guessed)) {
    transfer.status = FileDownloadResult::Status::kAlreadyThere;
    transfer.path = name.guessed;
  } else {
    // The tag's room is measured while the song's answer arrives, when no other request
    // may run on this job's connection: lyrics that need a page are read before.
    if (options.tags) lyrics();
    transfer = FetchSongFile(sources, name, pathFor, format, options, tagging, &tried);
  }
  if (!TakeTransfer(transfer, tried, &result)) return result;

  if (options.lyrics && !SaveLyrics(lyrics(), pathFor(".txt"), options, &result)) {
    result.status = SongDownloadResult::Status::kFailed;
    return result;
  }
  if (options.archive != nullptr && !result.key.empty() && !options.archive->Add(result.key)) {
    result.status = SongDownloadResult::Status::kFailed;
    result.message = "cannot append to the archive";
  }
  return result;
}

namespace {

// The song's facts from its page, with every request retried as a list's; false with the
// result to return (interrupted, or why no song was found).
bool AnalyzeForDownload(const Text& address, const std::string& key,
                        const SongDownloadOptions& options, AnalysisSession* session,
                        SongDownloadResult* failed) {
  CountingWindow window(address, options.mode);
  const PageFetchOptions fetchOptions = ListPageFetch(options.transfer);
  // Called from several threads at once: the press asks its pages together.
  const ReportingFetcher fetch = [&fetchOptions](const Text& a, RequestReport* report) {
    return FetchPageText(a, fetchOptions, report);
  };
  std::vector<RequestRecord> requests;
  AnalyzeSong(session, window, fetch, &requests);
  failed->key = key;
  if (Cancelled(options.transfer.cancel)) {
    failed->status = SongDownloadResult::Status::kInterrupted;
    failed->message = "interrupted";
    return false;
  }
  const SongFacts& facts = session->facts;
  if (!TrimmedBlanks(facts.downloadAddress.utf8).empty() ||
      !TrimmedBlanks(facts.externalLink.utf8).empty()) {
    return true;
  }
  // The first failed request is the song's message.
  std::string firstFailure;
  for (const RequestRecord& request : requests) {
    firstFailure = DescribePageFailure(request.address, request.report);
    if (!firstFailure.empty()) break;
  }
  if (firstFailure.empty() && window.Lines() > 0) return true;  // SaveSong says what is missing
  failed->name = PlainTextLine(facts.name.utf8);
  failed->message = !firstFailure.empty() ? firstFailure
                                          : "the address names no song of a known category";
  return false;
}

}  // namespace

SongDownloadResult DownloadSong(const std::string& addressUtf8, const SongDownloadOptions& options) {
  const Text address = Utf8ToGbkText(addressUtf8);
  const Text pageAddress = ReplaceMany(address, std::nullopt, 0, false, "#", "");
  const std::string key = SongKey(GbkToUtf8(ExtractSongCategory(pageAddress)),
                                  GbkToUtf8(ExtractSongNumber(pageAddress)));
  SongDownloadResult result;
  result.key = key;
  if (options.archive != nullptr && !key.empty() && options.archive->Contains(key)) {
    result.status = SongDownloadResult::Status::kInArchive;
    return result;
  }
  SongFacts facts;
  SongDownloadOptions withPage = options;
  {
    AnalysisSession session;
    if (!AnalyzeForDownload(address, key, options, &session, &result)) return result;
    facts = std::move(session.facts);
    if (withPage.pageAddress.empty()) withPage.pageAddress = GbkToUtf8(session.SongPageAddress);
  }  // the pages go before the song's file: a long transfer need not hold them
  return SaveSong(facts, withPage);
}

}  // namespace lumivo

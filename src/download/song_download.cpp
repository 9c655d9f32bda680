#include "download/song_download.h"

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
#include "http/stream_request.h"
#include "http/url.h"
#include "text/encoding.h"
#include "text/extract.h"
#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileOwner = std::unique_ptr<std::FILE, FileCloser>;

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

std::int64_t ParseCount(std::string_view s) {
  if (s.empty()) return -1;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    if (value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "bytes 100-199/200" -> first 100, total 200; "bytes */200" -> first -1, total 200.
struct ContentRange {
  std::int64_t first = -1;
  std::int64_t total = -1;
};
ContentRange ParseContentRange(std::string_view value) {
  ContentRange range;
  if (value.substr(0, 6) != "bytes ") return range;
  value.remove_prefix(6);
  const size_t slash = value.find('/');
  if (slash == std::string_view::npos) return range;
  const std::string_view span = value.substr(0, slash);
  range.total = ParseCount(value.substr(slash + 1));
  const size_t dash = span.find('-');
  if (dash != std::string_view::npos) range.first = ParseCount(span.substr(0, dash));
  return range;
}

// The record beside a .part: what the server called this version of the file.
struct PartRecord {
  std::string address;
  std::string validator;  // ETag, or Last-Modified when there is no ETag
  std::int64_t total = -1;  // the whole file's length, -1 when the server did not say
};

PartRecord ReadPartRecord(const std::string& path) {
  PartRecord record;
  FileOwner file(OpenFile(path, "rb"));
  if (!file) return record;
  std::string contents;
  char buffer[1024];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) contents.append(buffer, n);
  for (const std::string& line : ParseAddressList(contents)) {
    if (line.rfind("address ", 0) == 0) record.address = line.substr(8);
    if (line.rfind("validator ", 0) == 0) record.validator = line.substr(10);
    if (line.rfind("total ", 0) == 0) record.total = ParseCount(line.substr(6));
  }
  return record;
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
  const std::string text = "address " + record.address + "\nvalidator " + record.validator +
                           "\ntotal " + std::to_string(record.total) + "\n";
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

// A weak ETag cannot make a range safe (If-Range demands a strong one); Last-Modified
// then serves.
std::string ValidatorOf(const std::string& headers) {
  const std::string etag = ResponseHeader(headers, "ETag");
  if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
  return ResponseHeader(headers, "Last-Modified");
}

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

Attempt TryOnce(const std::string& address, const DownloadTarget& target,
                const FileDownloadOptions& options, FileDownloadResult* result) {
  Attempt attempt;
  const std::string& partPath = target.partPath;
  const std::string recordPath = partPath + ".meta";
  const PartRecord record = ReadPartRecord(recordPath);
  std::int64_t have = FileSize(partPath);
  const bool canResume = have > 0 && !record.validator.empty() && record.address == address;
  std::string extra;
  if (canResume) {
    extra = "Range: bytes=" + std::to_string(have) + "-\r\nIf-Range: " + record.validator;
  } else {
    have = 0;
  }

  FileOwner file;
  TransferProgress progress;
  bool writeFailed = false;
  bool alreadyWhole = false;
  bool webPage = false;  // the answer is a page of text, read only for its first line
  std::string pageStart;
  bool alreadyThere = false;
  // The final name comes from the answer that carries the file, and is checked here,
  // before a byte of it is written.
  const auto nameFile = [&](const std::string& headers, const std::string& answered) {
    attempt.finalPath = target.finalPath(ResponseHeader(headers, "Content-Type"), answered);
    if (!target.replace && FileExists(attempt.finalPath)) {
      alreadyThere = true;
      return false;
    }
    if (target.onNamed) target.onNamed(attempt.finalPath);
    return true;
  };
  StreamEvents events;
  events.onHeaders = [&](int status, const std::string& headers, const std::string& answered) {
    attempt.httpStatus = status;
    if ((status == 200 || status == 206) &&
        IsWebPageType(ResponseHeader(headers, "Content-Type"))) {
      webPage = true;
      return true;
    }
    if (canResume && status == 206) {
      const ContentRange range = ParseContentRange(ResponseHeader(headers, "Content-Range"));
      if (range.first != have) {
        attempt.startOver = true;
        attempt.message = "the server answered another range than asked for";
        return false;
      }
      // A server that honours Range but ignores If-Range sends the rest of whatever
      // version it has now; appended to the .part it would splice two songs.
      if (ValidatorOf(headers) != record.validator ||
          (record.total >= 0 && range.total != record.total)) {
        attempt.startOver = true;
        attempt.message = "the server sent the rest of another version of the file";
        return false;
      }
      if (!nameFile(headers, answered)) return false;
      file.reset(OpenForWriting(partPath, WriteOpen::kAppendExisting, &attempt.message));
      progress.resumedFrom = have;
      progress.received = have;
      progress.total = range.total;
      result->resumed = true;
    } else if (status == 200) {
      if (!nameFile(headers, answered)) return false;
      // A server that ignores the range, or a file that changed: the whole file anew.
      if (canResume) result->restarted = true;
      progress.total = ParseCount(ResponseHeader(headers, "Content-Length"));
      file.reset(CreateAnew(partPath, &attempt.message));
      if (file && !WritePartRecord(recordPath, {address, ValidatorOf(headers), progress.total},
                                   &attempt.message)) {
        writeFailed = true;
        return false;
      }
    } else if (canResume && status == 416) {
      const ContentRange range = ParseContentRange(ResponseHeader(headers, "Content-Range"));
      alreadyWhole = range.total == have;
      attempt.startOver = !alreadyWhole;
      // The .part holds the file; this answer does not, so its type says nothing.
      if (alreadyWhole) nameFile("", answered);
      return false;
    } else {
      attempt.message = "the server answered " + std::to_string(status);
      return false;
    }
    if (!file) {
      writeFailed = true;
      if (attempt.message.empty()) attempt.message = "cannot write " + partPath;
      return false;
    }
    if (options.onProgress) options.onProgress(progress);
    return true;
  };
  events.onBody = [&](std::string_view piece) {
    if (webPage) {
      constexpr size_t kEnough = 4096;
      pageStart.append(piece.substr(0, kEnough - pageStart.size()));
      return pageStart.size() < kEnough;
    }
    // Flushed piece by piece: what arrived is on disk even if the process is killed.
    if (!WriteAll(file.get(), piece.data(), piece.size())) {
      writeFailed = true;
      attempt.message = "cannot write " + partPath + " (disk full?)";
      return false;
    }
    progress.received += static_cast<std::int64_t>(piece.size());
    if (options.onProgress) options.onProgress(progress);
    return !Cancelled(options.cancel);
  };
  events.stopRequested = [&] { return Cancelled(options.cancel); };

  Pace(Text(address), options);
  if (Cancelled(options.cancel)) {
    attempt.status = FileDownloadResult::Status::kInterrupted;
    attempt.message = "interrupted";
    return attempt;
  }
  ++result->attempts;
  const StreamOutcome outcome =
      HttpStreamGet(Text(address), Text(extra), options.connectTo ? &*options.connectTo : nullptr,
                    events, {options.speedLimit, options.speedLimit > 0 ? options.speedTime : 0});
  const bool flushed = !file || std::fflush(file.get()) == 0;
  file.reset();
  if (alreadyThere) {
    attempt.status = FileDownloadResult::Status::kAlreadyThere;
    attempt.failure = FailureKind::kNone;
    return attempt;
  }
  if (webPage) {
    attempt.failure = FailureKind::kOther;
    attempt.message = "the server sent a page of text, not a song: " + FirstLineOfPage(pageStart);
    return attempt;
  }
  if (attempt.startOver) {
    RemoveFile(partPath);
    RemoveFile(recordPath);
    return attempt;
  }
  if (Cancelled(options.cancel)) {
    attempt.status = FileDownloadResult::Status::kInterrupted;
    attempt.message = "interrupted";
    return attempt;
  }
  if (writeFailed || !flushed) {
    attempt.failure = FailureKind::kOther;
    if (attempt.message.empty()) attempt.message = "cannot write " + partPath;
    return attempt;
  }
  if (!alreadyWhole && !outcome.complete()) {
    // An error answer is stopped at its headers: its status says what went wrong.
    attempt.failure = FailureKindOfStatus(attempt.httpStatus);
    if (attempt.failure == FailureKind::kNone) attempt.failure = outcome.failure;
    if (attempt.failure == FailureKind::kNone) attempt.failure = FailureKind::kOther;
    if (attempt.message.empty()) attempt.message = outcome.message;
    return attempt;
  }
  const std::int64_t size = FileSize(partPath);
  if (!alreadyWhole && progress.total >= 0 && size != progress.total) {
    attempt.failure = FailureKind::kCutShort;
    attempt.message = "the file has " + std::to_string(size) + " of " +
                      std::to_string(progress.total) + " bytes";
    return attempt;
  }
  if (target.beforeRename) {
    RemoveFile(recordPath);
    result->warning = target.beforeRename(partPath, attempt.finalPath);
  }
  if (!MoveIntoPlace(partPath, attempt.finalPath, &attempt.message)) {
    attempt.failure = FailureKind::kOther;
    return attempt;
  }
  RemoveFile(recordPath);
  attempt.status = FileDownloadResult::Status::kDone;
  attempt.failure = FailureKind::kNone;
  result->path = attempt.finalPath;
  result->bytes = size;
  return attempt;
}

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
    const Attempt attempt = TryOnce(address, target, options, &result);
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

SongDownloadResult SaveSong(const SongFacts& facts, const SongDownloadOptions& options) {
  SongDownloadResult result;
  result.key = SongKey(facts.category.utf8, facts.number.utf8);
  result.name = PlainTextLine(facts.name.utf8);
  result.singer = SingerForName(facts);
  // Addresses go out as the page wrote them.
  std::vector<std::string> sources;
  for (const Fact* address : {&facts.downloadAddress, &facts.externalLink}) {
    const std::string source(TrimmedBlanks(address->utf8));
    if (!source.empty() && (sources.empty() || sources.front() != source)) {
      sources.push_back(source);
    }
  }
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
    const SongName name = ExpandNameTemplate(nameTemplate, fields, extension);
    const std::string directory = JoinPath(options.directory, name.folders);
    if (!MakeDirectories(directory) && folderError.empty()) {
      folderError = "cannot create the folder " + directory;
    }
    *stem = name.stem;
    return directory;
  };
  // The first name that is free or holds this very song: another song with the same
  // safe name is neither kept in its place nor replaced, this one gets " (2)". The name
  // is held from the check to the lyrics: no other job or process decides on it
  // meanwhile; a job of this run that holds it is waited for. The .part is named before
  // any answer, from what the facts say; the file is named by the answer that carries
  // it. One .part a song, whichever address it comes from.
  const std::string guessedExtension = SongFileExtension("", "", format, sources.front());
  std::string stem;
  const std::string directory = placeFor(guessedExtension, &stem);
  if (!folderError.empty()) {
    result.message = folderError;
    return result;
  }
  std::string guessed;
  int sameName = 1;  // 1: the plain name; n: "NAME (n)"
  PartLock lock;
  for (;; ++sameName) {
    guessed = JoinPath(directory, NumberedFileName(stem, guessedExtension, sameName));
    if (!lock.Acquire(guessed + ".part", &result.message, true, options.transfer.cancel)) {
      if (Cancelled(options.transfer.cancel)) {
        result.status = SongDownloadResult::Status::kInterrupted;
      }
      return result;
    }
    if (!FileExists(guessed) || MayBeThisSong(guessed, result.key)) break;
  }
  const auto pathFor = [&](const std::string& extension) {
    std::string extensionStem;
    const std::string folder = placeFor(extension, &extensionStem);
    return JoinPath(folder, NumberedFileName(extensionStem, extension, sameName));
  };
  // The lyrics' lines, read once for the tags and the lyrics file.
  std::optional<std::string> lyricsLines;
  const auto lyrics = [&]() -> const std::string& {
    if (!lyricsLines) lyricsLines = LyricsPlainText(LyricsMarkupFor(facts, options));
    return *lyricsLines;
  };
  const std::string partPath = guessed + ".part";
  if (sameName == 1) AdoptOlderPart(OlderPartPath(facts, options.directory, sources.front()), partPath);

  FileDownloadResult transfer;
  if (!options.force && FileExists(guessed)) {
    transfer.status = FileDownloadResult::Status::kAlreadyThere;
    transfer.path = guessed;
  } else {
    // Said once a name, however many attempts and addresses it takes.
    std::string named;
    const auto onNamed = [&](const std::string& path) {
      if (path == named) return;
      named = path;
      if (options.onStarted) options.onStarted(path);
    };
    std::string extension;
    for (const std::string& source : sources) {
      DownloadTarget target;
      target.partPath = partPath;
      target.finalPath = [&](const std::string& contentType, const std::string& answered) {
        extension = SongFileExtension(contentType, answered, format, source);
        return pathFor(extension);
      };
      if (options.tags) {
        target.beforeRename = [&](const std::string& part, const std::string&) {
          const TagWriteResult tagged = WriteSongTags(
              part, extension, SongTagsOf(facts, options.pageAddress, lyrics()), options.id3);
          result.tagged = tagged.written;
          return tagged.written ? std::string() : "not tagged: " + tagged.message;
        };
      }
      target.replace = options.force;
      target.onNamed = onNamed;
      transfer = DownloadHeld(source, target, options.transfer);
      if (transfer.status != FileDownloadResult::Status::kFailed) break;
    }
  }
  result.resumed = transfer.resumed;
  switch (transfer.status) {
    case FileDownloadResult::Status::kInterrupted:
      result.status = SongDownloadResult::Status::kInterrupted;
      result.message = "interrupted";
      return result;
    case FileDownloadResult::Status::kFailed:
      result.message = "cannot download " + sources.back() + ": " + transfer.message;
      return result;
    case FileDownloadResult::Status::kAlreadyThere:
      result.status = SongDownloadResult::Status::kAlreadyThere;
      result.file = transfer.path;
      result.message = "kept the existing " + transfer.path + " (--force replaces it)";
      break;
    case FileDownloadResult::Status::kDone:
      result.status = SongDownloadResult::Status::kDownloaded;
      result.file = transfer.path;
      result.bytes = transfer.bytes;
      result.message = transfer.warning;
      if (!result.key.empty()) {
        std::string error;
        FileOwner record(CreateAnew(SongRecordPath(transfer.path), &error));
        const std::string line = result.key + "\n";
        if (!record || !WriteAll(record.get(), line.data(), line.size())) {
          // The song is whole; without its record a rerun only takes it for this song.
          AddNote(&result.message,
                  error.empty() ? "cannot write " + SongRecordPath(transfer.path) : error);
        }
      }
      break;
  }

  const std::string lyricsPath = pathFor(".txt");
  if (options.lyrics && !options.force && (FileExists(lyricsPath) || IsLink(lyricsPath))) {
    // A user's edited lyrics are theirs, as the song is.
    result.lyricsFile = lyricsPath;
    result.lyricsKept = true;
  } else if (options.lyrics) {
    const std::string& lines = lyrics();
    if (lines.empty()) {
      AddNote(&result.message, "no lyrics on the song's page");
    } else {
      const TextFileConvention convention = SystemTextFileConvention();
      if (WriteWholeFile(lyricsPath,
                         LyricsFileBytes(lines, convention.byteOrderMark, convention.lineEnd),
                         &result.message)) {
        result.lyricsFile = lyricsPath;
      } else {
        result.status = SongDownloadResult::Status::kFailed;
        return result;
      }
    }
  }
  if (options.archive != nullptr && !result.key.empty() && !options.archive->Add(result.key)) {
    result.status = SongDownloadResult::Status::kFailed;
    result.message = "cannot append to the archive";
  }
  return result;
}

SongDownloadResult DownloadSong(const std::string& addressUtf8, const SongDownloadOptions& options) {
  const Text address = Utf8ToGbkText(addressUtf8);
  const Text pageAddress = ReplaceMany(address, std::nullopt, 0, false, "#", "");
  const std::string key = SongKey(GbkToUtf8(ExtractSongCategory(pageAddress)),
                                  GbkToUtf8(ExtractSongNumber(pageAddress)));
  if (options.archive != nullptr && !key.empty() && options.archive->Contains(key)) {
    SongDownloadResult result;
    result.key = key;
    result.status = SongDownloadResult::Status::kInArchive;
    return result;
  }

  // The analysis, with every request retried; its first failure is the song's message.
  AnalysisSession session;
  CountingWindow window(address, options.mode);
  const PageFetchOptions fetchOptions = ListPageFetch(options.transfer);
  // Called from several threads at once: the press asks its pages together.
  const ReportingFetcher fetch = [&fetchOptions](const Text& a, RequestReport* report) {
    return FetchPageText(a, fetchOptions, report);
  };
  std::vector<RequestRecord> requests;
  AnalyzeSong(&session, window, fetch, &requests);
  std::string firstFailure;
  for (const RequestRecord& request : requests) {
    firstFailure = DescribePageFailure(request.address, request.report);
    if (!firstFailure.empty()) break;
  }
  if (Cancelled(options.transfer.cancel)) {
    SongDownloadResult result;
    result.key = key;
    result.status = SongDownloadResult::Status::kInterrupted;
    result.message = "interrupted";
    return result;
  }
  const SongFacts& facts = session.facts;
  if (TrimmedBlanks(facts.downloadAddress.utf8).empty() &&
      TrimmedBlanks(facts.externalLink.utf8).empty() &&
      (!firstFailure.empty() || window.Lines() == 0)) {
    SongDownloadResult result;
    result.key = key;
    result.name = PlainTextLine(facts.name.utf8);
    result.message = !firstFailure.empty() ? firstFailure
                                           : "the address names no song of a known category";
    return result;
  }
  SongDownloadOptions withPage = options;
  if (withPage.pageAddress.empty()) withPage.pageAddress = GbkToUtf8(session.SongPageAddress);
  return SaveSong(facts, withPage);
}

}  // namespace lumivo

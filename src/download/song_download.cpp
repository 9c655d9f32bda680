#include "download/song_download.h"

#include <cctype>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/recipes.h"
#include "download/file_name.h"
#include "download/file_system.h"
#include "download/lyrics.h"
#include "download/name_template.h"
#include "download/song_place.h"
#include "http/url.h"
#include "text/encoding.h"
#include "text/extract.h"

namespace lumivo {

namespace {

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

std::string_view TrimmedBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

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

// A small file written whole under its name, or not at all.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
  const std::string part = path + ".part";
  {
    if (IsLink(part)) {
      *error = part + " is a link; nothing is written through it";
      return false;
    }
    RemoveFile(part);
    FileOwner file(OpenForWriting(part, WriteOpen::kCreateNew, error));
    if (!file) return false;
    if (!WriteAll(file.get(), bytes.data(), bytes.size())) {
      *error = "cannot write " + part + " (disk full?)";
      file.reset();
      RemoveFile(part);
      return false;
    }
  }
  if (IsLink(path) || !RenameFile(part, path)) {
    *error = IsLink(path) ? path + " is a link; nothing is written through it"
                          : "cannot rename " + part + " to " + path;
    RemoveFile(part);
    return false;
  }
  return true;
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

// What a song's file is named after and where it goes, for any extension.
struct SongNaming {
  std::string_view nameTemplate;
  NameFields fields;
  std::string directory;

  // The folder (made, never through a link) and stem for `extension`. A name that would
  // come out empty or hidden (".mp3") is the song's number instead.
  bool SpotFor(const std::string& extension, SongSpot* spot, std::string* error) const {
    const SongName name = ExpandNameTemplate(nameTemplate, fields, extension);
    spot->folder = MakeSongFolder(directory, name.folders, error);
    if (spot->folder.empty() && !name.folders.empty()) return false;
    if (name.folders.empty()) spot->folder = directory;
    spot->stem = VisibleStem(name.stem, fields);
    spot->extension = extension;
    return true;
  }
};

// The lyrics file beside the song: its name with ".txt" for its extension.
std::string LyricsPathFor(const std::string& songPath, const std::string& extension) {
  return songPath.substr(0, songPath.size() - extension.size()) + ".txt";
}

// The song's tag goes into the whole .part just before it takes its name; room that
// could not be filled goes, so that the song is saved untagged rather than not at all.
bool TagForSaving(const std::string& part, std::int64_t room, const std::string& extension,
                  const SongTags& tags, Id3Version version, bool* tagged, std::string* note) {
  const TagWriteResult written = WriteSongTags(part, extension, tags, version, room);
  *tagged = written.written;
  if (!written.written) *note = "not tagged: " + written.message;
  if (written.headRoomLeft > 0 && !RemoveLeadingBytes(part, written.headRoomLeft, note)) return false;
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
  const SongNaming naming{
      options.nameTemplate.empty() ? kDefaultNameTemplate : std::string_view(options.nameTemplate),
      NameFieldsOf(facts), options.directory};
  const SongIdentity identity{result.key, options.pageAddress};
  const auto interrupted = [&result] {
    result.status = SongDownloadResult::Status::kInterrupted;
    result.message = "interrupted";
    return result;
  };

  // 1. Where the song would go, by what the facts say of its kind.
  SongSpot likely;
  if (!naming.SpotFor(SongFileExtension("", "", format, sources.front()), &likely, &result.message)) {
    return result;
  }
  SongHold hold;
  if (!hold.Acquire(likely.PathOf(1) + "\n" + (result.key.empty() ? sources.front() : result.key),
                    options.transfer.cancel)) {
    return interrupted();
  }
  // The lyrics' lines, read once for the tags and the lyrics file.
  std::optional<std::string> lyricsLines;
  const auto lyrics = [&]() -> const std::string& {
    if (!lyricsLines) lyricsLines = LyricsPlainText(LyricsMarkupFor(facts, options));
    return *lyricsLines;
  };
  const auto finishWith = [&](const std::string& file, const std::string& extension) {
    result.file = file;
    if (options.lyrics && !SaveLyrics(lyrics(), LyricsPathFor(file, extension), options, &result)) {
      result.status = SongDownloadResult::Status::kFailed;
      return result;
    }
    if (options.archive != nullptr && !result.key.empty() && !options.archive->Add(result.key)) {
      result.status = SongDownloadResult::Status::kFailed;
      result.message = "cannot append to the archive";
    }
    return result;
  };

  // 2. A song that its own tag shows to be there already is kept without a request.
  if (!options.force) {
    const std::string saved = FindSavedSong(likely, identity);
    if (!saved.empty()) {
      result.status = SongDownloadResult::Status::kAlreadyThere;
      result.message = "kept the existing " + saved + " (--force replaces it)";
      return finishWith(saved, likely.extension);
    }
  }

  // 3. Its bytes, into its .part, from the first source that gives them whole. Lyrics
  // that need a page are read before, while no transfer holds this job's connection.
  const SongTags tags = options.tags ? SongTagsOf(facts, options.pageAddress, lyrics()) : SongTags();
  PartTarget target;
  target.folder = likely.folder;
  target.name = NumberedFileName(likely.stem, likely.extension, 1);
  target.song = result.key.empty() ? sources.front() : result.key;
  std::string source;
  if (options.tags) {
    // Asked only when the bytes are MPEG audio, which gets an ID3 tag whatever its name.
    target.tagRoom = [&](const std::string&, const std::string&) -> std::int64_t {
      return Id3HeadRoom(tags, options.id3);
    };
  }
  if (options.onStarted) options.onStarted(likely.PathOf(1));
  PartResult part;
  for (const std::string& from : sources) {
    source = from;
    part = FetchIntoPart(from, target, options.transfer);
    if (part.status != PartResult::Status::kFailed) break;
  }
  result.resumed = part.resumed;
  if (part.status == PartResult::Status::kInterrupted) return interrupted();
  if (part.status == PartResult::Status::kFailed) {
    result.message = "cannot download " + source + ": " + part.message;
    result.failure = part.failure;
    result.httpStatus = part.httpStatus;
    return result;
  }

  // 4. Its name, decided now that it is whole, and its tag just before it takes it.
  SongSpot spot;
  if (!naming.SpotFor(SongFileExtension(part.contentType, part.answered, format, source), &spot,
                      &result.message)) {
    return result;
  }
  const Placement placed = PlaceWholeSong(
      part.path, part.room, spot, identity, options.force,
      [&](const std::string& path, std::string* note) {
        if (options.tags) return TagForSaving(path, part.room, spot.extension, tags, options.id3, &result.tagged, note);
        return part.room == 0 || RemoveLeadingBytes(path, part.room, note);
      });
  switch (placed.status) {
    case Placement::Status::kFailed:
      result.message = placed.message;
      return result;
    case Placement::Status::kKept:
      result.status = SongDownloadResult::Status::kAlreadyThere;
      result.message = "kept the existing " + placed.path + " (--force replaces it)";
      break;
    case Placement::Status::kPlaced:
      result.status = SongDownloadResult::Status::kDownloaded;
      result.bytes = FileSize(placed.path);
      result.message = placed.warning;
      break;
  }
  RemoveSongParts(target);
  return finishWith(placed.path, spot.extension);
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
    if (!firstFailure.empty()) {
      failed->failure = request.report.Kind();
      failed->httpStatus = request.report.status;
      break;
    }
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
    if (options.onAnalysed) options.onAnalysed(facts);
  }  // the pages go before the song's file: a long transfer need not hold them
  return SaveSong(facts, withPage);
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
  fetch.beforeRequest = [&options](const Text& address) {
    if (options.limiter != nullptr) options.limiter->Wait(UrlHost(address).Str(), options.cancel);
  };
  fetch.stopRequested = [&options] { return Cancelled(options.cancel); };
  fetch.again = [&options](const RequestReport& report, int retriesSoFar) {
    if (!IsWorthRetrying(report.Kind()) || retriesSoFar >= options.retries) return false;
    return SleepUnlessCancelled(RetryDelay(retriesSoFar, options.random ? options.random() : 0.5), options.cancel);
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

}  // namespace lumivo

#include "download/song_place.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "analysis/recipes.h"
#include "download/batch.h"
#include "download/file_name.h"
#include "download/file_system.h"
#include "download/song_tags.h"

namespace lumivo {

namespace {

// Enough numbered names for any folder; past them a song is a failure, not a loop.
constexpr int kMostNumbers = 10000;

enum class Sameness { kThisSong, kAnother, kUnknown };

// Earlier versions kept "NAME.mp3.song" beside a saved song, naming it ("yc 10010001").
// It is read once more and removed: the song's tag says it now.
Sameness OlderRecordSays(const std::string& songPath, const SongIdentity& song) {
  const std::string record = songPath + ".song";
  FileOwner file(OpenFile(record, "rb"));
  if (!file) return Sameness::kUnknown;
  char buffer[256];
  const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
  file.reset();
  RemoveFile(record);
  const std::vector<std::string> lines = ParseAddressList(std::string_view(buffer, n));
  if (lines.empty() || song.key.empty()) return Sameness::kUnknown;
  return lines.front() == song.key ? Sameness::kThisSong : Sameness::kAnother;
}

// What the file at `path` is to the song, from its tag or an older record; a link, a
// folder or anything but a plain file is never the song's.
Sameness SamenessOf(const std::string& path, std::string_view extension,
                    const SongIdentity& song) {
  if (IsLink(path) || FileSize(path) < 0) return Sameness::kAnother;
  const Sameness recorded = OlderRecordSays(path, song);
  if (recorded != Sameness::kUnknown) return recorded;
  const std::string page = TaggedPageAddress(path, extension);
  if (page.empty()) return Sameness::kUnknown;
  if (!song.pageAddress.empty() && page == song.pageAddress) return Sameness::kThisSong;
  const std::string key = SongKey(ExtractSongCategoryUtf8(page), ExtractSongNumberUtf8(page));
  return !key.empty() && key == song.key ? Sameness::kThisSong : Sameness::kAnother;
}

// True when `a` holds exactly the bytes of `b` after its first `bSkip`.
bool SameBytes(const std::string& a, const std::string& b, std::int64_t bSkip) {
  if (FileSize(a) != FileSize(b) - bSkip) return false;
  FileOwner fa(OpenFile(a, "rb"));
  FileOwner fb(OpenFile(b, "rb"));
  if (!fa || !fb || std::fseek(fb.get(), static_cast<long>(bSkip), SEEK_SET) != 0) return false;
  std::vector<char> pa(256 * 1024), pb(256 * 1024);
  for (;;) {
    const size_t na = std::fread(pa.data(), 1, pa.size(), fa.get());
    const size_t nb = std::fread(pb.data(), 1, pb.size(), fb.get());
    if (na != nb || std::memcmp(pa.data(), pb.data(), na) != 0) return false;
    if (na == 0) return !std::ferror(fa.get()) && !std::ferror(fb.get());
  }
}

std::mutex& PlacingMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string MakeSongFolder(const std::string& base, const std::string& relative,
                           std::string* error) {
  std::string folder = base;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    folder = JoinPath(folder, relative.substr(start, end - start));
    start = end + 1;
    if (IsLink(folder)) {
      *error = folder + " is a link; songs are not saved through it";
      return std::string();
    }
    if (!IsDirectory(folder) && !MakeDirectories(folder)) {
      *error = FileExists(folder) ? folder + " is not a folder" : "cannot create the folder " + folder;
      return std::string();
    }
    // Made by us or found: checked again, in case a link took its place meanwhile.
    if (IsLink(folder)) {
      *error = folder + " is a link; songs are not saved through it";
      return std::string();
    }
  }
  return folder;
}

std::string SongSpot::PathOf(int number) const {
  return JoinPath(folder, NumberedFileName(stem, extension, number));
}

namespace {

// How many names in the spot's folder may be its numbered names: those with its
// extension that begin as its first name's stem does (cut short, since a long stem is cut
// to make room for " (n)").
int PossibleNames(const SongSpot& spot) {
  const std::string first = NumberedFileName(spot.stem, spot.extension, 1);
  std::string prefix = first.substr(0, first.size() - std::min(first.size(), spot.extension.size()));
  size_t cut = std::min<size_t>(prefix.size(), 32);
  while (cut > 0 && cut < prefix.size() && (static_cast<unsigned char>(prefix[cut]) & 0xC0) == 0x80) --cut;
  prefix.resize(cut);
  int count = 0;
  for (const std::string& entry : FolderEntries(spot.folder)) {
    const std::string& ext = spot.extension;
    if (entry.size() >= prefix.size() + ext.size() && entry.compare(0, prefix.size(), prefix) == 0 &&
        entry.compare(entry.size() - ext.size(), ext.size(), ext) == 0) {
      ++count;
    }
  }
  return count;
}

// The spot's numbered names in order, each one where something stands given to `visit`
// (which returns true to stop there), until every name that may stand has been seen (or
// more names were free than could stand beyond them); the first free number, 0 when
// `visit` stopped the walk or none is free.
int WalkNames(const SongSpot& spot, const std::function<bool(const std::string& path)>& visit) {
  const int possible = PossibleNames(spot);
  int seen = 0;
  int free = 0;
  int firstFree = 0;
  for (int number = 1; number <= kMostNumbers; ++number) {
    if (firstFree != 0 && (seen >= possible || free > possible)) break;
    const std::string path = spot.PathOf(number);
    if (!IsLink(path) && !FileExists(path)) {
      if (firstFree == 0) firstFree = number;
      ++free;
      continue;
    }
    ++seen;
    if (visit(path)) return 0;
  }
  return firstFree;
}

}  // namespace

// Every name that stands is looked at before a free one is taken: a song saved as
// "NAME (2).mp3" is found there even when "NAME.mp3" has gone meanwhile.
std::string FindSavedSong(const SongSpot& spot, const SongIdentity& song) {
  std::string found;
  // A file only its bytes could tell about is passed over: the song's tagged file may
  // stand further on (beside the user's own file of the same name).
  WalkNames(spot, [&](const std::string& path) {
    if (SamenessOf(path, spot.extension, song) != Sameness::kThisSong) return false;
    found = path;
    return true;
  });
  return found;
}

Placement PlaceWholeSong(
    const std::string& partPath, std::int64_t room, const SongSpot& spot,
    const SongIdentity& song, bool replace,
    const std::function<bool(const std::string& partPath, std::string* note)>& finish) {
  std::lock_guard<std::mutex> placing(PlacingMutex());
  Placement placement;
  bool finished = false;
  const auto ready = [&]() {
    if (finished) return true;
    finished = true;
    std::string note;
    if (!finish(partPath, &note)) {
      placement.message = note;
      return false;
    }
    placement.warning = note;
    return true;
  };
  // Another process may take the free name just before us: then look again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string own;
    const int free = WalkNames(spot, [&](const std::string& path) {
      Sameness sameness = SamenessOf(path, spot.extension, song);
      if (sameness == Sameness::kUnknown && !finished) {
        sameness = SameBytes(path, partPath, room) ? Sameness::kThisSong : Sameness::kAnother;
      }
      if (sameness != Sameness::kThisSong) return false;
      own = path;
      return true;
    });
    if (!own.empty()) {
      placement.path = own;
      if (!replace) {
        RemoveFile(partPath);
        placement.status = Placement::Status::kKept;
        return placement;
      }
      if (!ready()) return placement;
      if (!RenameFile(partPath, own)) {
        placement.message = "cannot rename " + partPath + " to " + own;
        return placement;
      }
      placement.status = Placement::Status::kPlaced;
      return placement;
    }
    if (free == 0) break;
    if (!ready()) return placement;
    const std::string path = spot.PathOf(free);
    const MoveOutcome moved = MoveToFreeName(partPath, path);
    if (moved == MoveOutcome::kNameTaken) continue;
    if (moved == MoveOutcome::kFailed) {
      placement.message = "cannot rename " + partPath + " to " + path;
      return placement;
    }
    placement.status = Placement::Status::kPlaced;
    placement.path = path;
    return placement;
  }
  placement.message = "no free name for " + spot.PathOf(1);
  return placement;
}

}  // namespace lumivo

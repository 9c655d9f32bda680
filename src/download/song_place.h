// Where a whole song goes: the one rule that names it, decided once the song is whole.
// A file at the name that holds this song is kept (or, asked to, replaced by the new
// one); anything else there (another song, a folder, a link) is left alone and the song
// takes the next free name, "NAME (2).mp3", so that every rerun finds every song under
// its own name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lumivo {

// The song a file is: its key ("yc 10010001") and the address of its page.
struct SongIdentity {
  std::string key;          // empty when the address does not say
  std::string pageAddress;  // empty when unknown
};

// Makes the folders of `relative` ("林小雨/2013", "/" between parts) below `base`, which
// must exist: a link at any of them (a junction on Windows) is refused, never followed,
// so that a name template cannot lead a song out of the folder it was given. Returns the
// folder, or "" with a one-line reason.
std::string MakeSongFolder(const std::string& base, const std::string& relative,
                           std::string* error);

// Where a song is being saved: its folder and its name before the extension and number.
struct SongSpot {
  std::string folder;
  std::string stem;       // not yet made safe
  std::string extension;  // ".mp3"
  std::string PathOf(int number) const;  // the song's name with " (number)" from 2 on
};

// The song's file among its numbered names before anything is fetched, when its tag (or
// the record an earlier version kept beside it) says so; "" when none does (a file that
// only the song's own bytes could tell about is decided once they have come).
std::string FindSavedSong(const SongSpot& spot, const SongIdentity& song);

struct Placement {
  enum class Status { kPlaced, kKept, kFailed };
  Status status = Status::kFailed;
  std::string path;     // the song's file
  std::string message;  // why it failed
  std::string warning;  // a note from `finish` (e.g. why no tag was written)
};

// Gives the whole song in `partPath` (its first `room` bytes zeros kept for a tag) its
// name: the first numbered name that is free, or that holds this song (by its tag, by an
// earlier version's record, or by the same bytes), which is then kept (`replace`: replaced)
// and the .part removed. `finish` readies the .part just before it takes its name (tags
// it, removes the room) and returns a note, or false with the reason when it cannot be
// made whole. One song of the process at a time is placed; across processes a name is
// taken only where nothing is.
Placement PlaceWholeSong(
    const std::string& partPath, std::int64_t room, const SongSpot& spot,
    const SongIdentity& song, bool replace,
    const std::function<bool(const std::string& partPath, std::string* note)>& finish);

}  // namespace lumivo

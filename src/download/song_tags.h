// The song's facts written into its file as the file's own kind of tag: ID3v2 for MP3,
// the MP4 atoms, Vorbis comments for FLAC and Ogg, so that a player shows what the page
// said.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/song_facts.h"

namespace lumivo {

enum class Id3Version { kV24, kV23 };

// What goes into the tag, every text already plain (markup removed, references decoded,
// one line): empty fields are left out, and the file's own value stays.
struct SongTags {
  std::string title;           // 歌名
  std::string artist;          // 演唱
  std::string originalArtist;  // 原唱
  std::string lyricist;
  std::string composer;
  std::string arranger;
  std::string mixer;
  std::string date;            // ISO 8601 ("2013-08-17"), or empty
  std::string category;        // 原创 / 翻唱 / 伴奏, or the address's code when unknown
  std::string pageAddress;
  std::string lyrics;          // lines joined by "\n"
};

// The tags for a song: its facts made plain as file names are, the release time as a
// date when it reads as one, the category in words.
SongTags SongTagsOf(const SongFacts& facts, std::string_view pageAddress,
                    std::string_view lyrics);

// "2013-08-17", "2013/8/17 20:05", "2013年8月17日", "2013-08" and "2013" as ISO 8601
// ("2013-08-17", "2013-08-17T20:05", "2013-08", "2013"); empty for anything else,
// impossible months and days included.
std::string IsoDateOf(std::string_view releaseTime);

// 原创 / 翻唱 / 伴奏 for "yc" / "fc" / "bz"; empty for any other code.
std::string_view CategoryWords(std::string_view code);

struct TagWriteResult {
  bool written = false;
  std::string message;  // one line when nothing was written: why
  std::int64_t headRoomLeft = 0;  // room still ahead of the file, for the caller to remove
};
// Writes `tags` into the file at `path` (UTF-8), whose kind comes from `extension`
// (".mp3", ".m4a", ".flac", ".ogg", ".opus"): frames or fields of the same kind that
// the file already has are replaced, the others kept. MP3 gets ID3v2 (v2.4 in UTF-8, or
// v2.3 in UTF-16) only when its bytes are MPEG audio (IsMpegAudio); other ID3 tags and
// APE tags stay as they were. A kind without a tag (".wav", ".aac", ...) or a file that
// is not of its kind is left untouched. `headRoom` bytes kept free at the file's start
// take an MP3's tag, which then replaces the file's own leading one without moving the
// audio; a file is never left damaged: what could not be written is reported, with the
// room still there.
TagWriteResult WriteSongTags(const std::string& path, std::string_view extension,
                             const SongTags& tags, Id3Version version,
                             std::int64_t headRoom = 0);
// True when `head`, a file's first bytes (kMpegSniffBytes of them, or the whole file when
// shorter), is MPEG audio: an ID3v2 tag, or a chain of valid frame headers from the first
// byte on. A RIFF header, a page of text or a few stray sync bytes are not.
inline constexpr std::size_t kMpegSniffBytes = 16 * 1024;
bool IsMpegAudio(std::string_view head);
// The song page's address that a saved song's tag names (WOAF, or the FILEWEBPAGE
// field of other kinds); empty when it has none or is not of its kind.
std::string TaggedPageAddress(const std::string& path, std::string_view extension);
// The head room to keep ahead of an MP3 for these tags: their frames, and slack for
// frames of the file's own that grow when rewritten.
std::int64_t Id3HeadRoom(const SongTags& tags, Id3Version version);

}  // namespace lumivo

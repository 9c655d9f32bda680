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
#include "download/song_part.h"
#include "download/song_tags.h"
#include "http/request.h"

namespace lumivo {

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
  // Called with the name the song will most likely get, before its body arrives.
  std::function<void(const std::string& fileName)> onStarted;
  // DownloadSong: called with the song's facts once its pages are read.
  std::function<void(const SongFacts& facts)> onAnalysed;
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
  // A failure of a request (a page or the song's file): its kind and the answer's
  // status; kNone when it was no request's, kOther when the table has no better one.
  FailureKind failure = FailureKind::kNone;
  int httpStatus = 0;
  std::int64_t bytes = 0;
  bool resumed = false;
  bool tagged = false;      // the facts were written into the file
};

// One analysed song, in the order it happens: where it would go (the name template on
// the facts, markup removed, references decoded, blanks collapsed, then made safe; "/"
// makes folders, never through a link); the song kept when it is already there; its
// bytes from the download address or, failing that, the external link, through the
// song's .part; its name decided once it is whole (song_place.h), tagged with the facts
// just before it takes it (a tag that cannot be written is a note in `message`, never a
// lost song); the lyrics beside it when asked (fetched from the mobile page when the
// analysis did not read it); the archive line.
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

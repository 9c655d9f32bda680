// The few file operations a download needs, with names in UTF-8: passed through on
// POSIX systems, converted to UTF-16 for the wide calls on Windows, so that a song name
// in any script reaches the disk as written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

// The system's path for a UTF-8 name: its bytes on POSIX systems, UTF-16 on Windows (a
// byte sequence that is no UTF-8 becomes U+FFFD there, never an exception).
std::filesystem::path NativePath(const std::string& utf8);

// A file closed when its owner goes.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileOwner = std::unique_ptr<std::FILE, FileCloser>;

// fopen with a UTF-8 name; null on failure. `mode` as fopen's ("rb", "ab", "wb").
std::FILE* OpenFile(const std::string& path, const char* mode);
// The size in bytes of a regular file; -1 when there is none.
std::int64_t FileSize(const std::string& path);
bool FileExists(const std::string& path);
// Replaces `to` when it exists; false on failure.
bool RenameFile(const std::string& from, const std::string& to);
// True when `path` itself is a symbolic link (Windows: any reparse point), whatever it
// points to or whether that exists.
bool IsLink(const std::string& path);

// How a file we write is opened. Neither ever follows a link at `path`: a hostile name
// planted in the folder must not send our bytes elsewhere.
enum class WriteOpen {
  kCreateNew,       // only when nothing at all is at `path`
  kAppendExisting,  // an existing regular file, written at its end
};
// A file to write, or null with a one-line reason in `*error` (a link in the way is
// named as such).
std::FILE* OpenForWriting(const std::string& path, WriteOpen how, std::string* error);

// The .part of a download, opened to write at its end and held against other processes
// for as long as it stays open (flock on POSIX, locked bytes past its end on Windows),
// never through a link. `fresh`: emptied, or created when missing; else it must be there.
// Null with a one-line reason ("... is held by another download" when held).
std::FILE* OpenHeldForWriting(const std::string& path, bool fresh, std::string* error);
// Ends the writing of `held` and returns the file that keeps its hold from now on: on
// Windows a new one that only reads (`held` is closed), so that programs which share no
// writing, TagLib among them, can open the file. Null with a one-line reason when the
// hold could not be kept.
std::FILE* KeepHoldForReading(std::FILE* held, const std::string& path, std::string* error);

// Renames `from` to `to` only while nothing at all is at `to`, in one step, so that two
// processes finishing songs of one name never take the same name.
enum class MoveOutcome { kMoved, kNameTaken, kFailed };
MoveOutcome MoveToFreeName(const std::string& from, const std::string& to);

bool IsDirectory(const std::string& path);
// The names in a folder ("" is the current one); empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& directory);

// '/' everywhere; '\\' as well only where the system reads it as a separator (Windows).
bool IsPathSeparator(char c);
// True when the file is gone afterwards (also when there was none).
bool RemoveFile(const std::string& path);
// Creates the directory and its missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);
// Writes every byte and flushes to the system; false on any failure.
bool WriteAll(std::FILE* file, const char* data, std::size_t size);

// The file at `path` with `head` in place of its first `oldSize` bytes: written to
// "<path>.rewrite" in large pieces, which then takes the file's place. False, the file
// as it was, with a one-line reason on failure (a full disk among them).
bool ReplaceLeadingBytes(const std::string& path, std::string_view head, std::int64_t oldSize,
                         std::string* error);
// Removes the file's first `count` bytes where it stands, moving the rest down, so
// that it needs no room on the disk beyond its own. False with a reason on failure.
bool RemoveLeadingBytes(const std::string& path, std::int64_t count, std::string* error);
// Overwrites the file's first head.size() bytes where they stand; the rest is untouched.
bool OverwriteLeadingBytes(const std::string& path, std::string_view head, std::string* error);

// Lyrics files start with a byte-order mark and end lines with CR LF where the system's
// editors expect it (Windows), and are plain UTF-8 elsewhere.
struct TextFileConvention {
  bool byteOrderMark;
  const char* lineEnd;
};
TextFileConvention SystemTextFileConvention();

}  // namespace lumivo

// The few file operations a download needs, with names in UTF-8: passed through on
// POSIX systems, converted to UTF-16 for the wide calls on Windows, so that a song name
// in any script reaches the disk as written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumivo {

// fopen with a UTF-8 name; null on failure. `mode` as fopen's ("rb", "ab", "wb").
std::FILE* OpenFile(const std::string& path, const char* mode);
// The size in bytes of a regular file; -1 when there is none.
std::int64_t FileSize(const std::string& path);
bool FileExists(const std::string& path);
// Replaces `to` when it exists; false on failure.
bool RenameFile(const std::string& from, const std::string& to);
// True when the file is gone afterwards (also when there was none).
bool RemoveFile(const std::string& path);
// Creates the directory and its missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);
// Writes every byte and flushes to the system; false on any failure.
bool WriteAll(std::FILE* file, const char* data, std::size_t size);

// Lyrics files start with a byte-order mark and end lines with CR LF where the system's
// editors expect it (Windows), and are plain UTF-8 elsewhere.
struct TextFileConvention {
  bool byteOrderMark;
  const char* lineEnd;
};
TextFileConvention SystemTextFileConvention();

}  // namespace lumivo

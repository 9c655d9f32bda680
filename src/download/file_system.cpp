// The file operations that std::filesystem carries on both systems; the rest (links,
// opening for writing, locks) sit in file_system_posix.cpp and file_system_win.cpp.
#include "download/file_system.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace lumivo {

namespace fs = std::filesystem;

std::int64_t FileSize(const std::string& path) {
  std::error_code error;
  const fs::path native = NativePath(path);
  // is_regular_file is false on a failed status, so a missing path and a directory both give -1.
  if (!fs::is_regular_file(fs::status(native, error))) return -1;
  const std::uintmax_t size = fs::file_size(native, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::status(NativePath(path), error));
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(NativePath(from), NativePath(to), error);
  return !error;
}

bool RemoveFile(const std::string& path) {
  std::error_code error;
  fs::remove(NativePath(path), error);
  return !error;
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return true;
  const fs::path native = NativePath(path);
  std::error_code error;
  fs::create_directories(native, error);
  // Success is judged by whether a directory is there afterwards, not by create_directories'
  // error, so a directory that already existed counts.
  return fs::is_directory(fs::status(native, error));
}

bool WriteAll(std::FILE* file, const char* data, std::size_t size) {
  // A short write or a failed flush gives false; the flush after each write hands the bytes to the
  // system at once.
  return std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
}

bool ReplaceLeadingBytes(const std::string& path, std::string_view head, std::int64_t oldSize,
                         std::string* error) {
  const std::string rewritten = path + ".rewrite";
  RemoveFile(rewritten);  // left by a run that died here; the name is ours while we hold the file
  bool ok = false;
  {
    // kCreateNew refuses anything that is already at the name, a link included.
    FileOwner out(OpenForWriting(rewritten, WriteOpen::kCreateNew, error));
    FileOwner in(OpenFile(path, "rb"));
    ok = out && in && WriteAll(out.get(), head.data(), head.size()) &&
         std::fseek(in.get(), static_cast<long>(oldSize), SEEK_SET) == 0;
    std::vector<char> piece(256 * 1024);
    while (ok) {
      const std::size_t n = std::fread(piece.data(), 1, piece.size(), in.get());
      if (n == 0) {
        // A read of zero bytes means the end of the file unless the stream's error flag is set.
        ok = !std::ferror(in.get());
        break;
      }
      ok = WriteAll(out.get(), piece.data(), n);
    }
  }  // both closed before the rename: Windows replaces no open file
  if (!ok || !RenameFile(rewritten, path)) {
    // The partial copy is removed and the original file is left as it was.
    RemoveFile(rewritten);
    *error = "cannot rewrite the start of " + path;
    return false;
  }
  return true;
}

bool RemoveLeadingBytes(const std::string& path, std::int64_t count, std::string* error) {
  if (count <= 0) return true;
  const std::int64_t size = FileSize(path);
  FileOwner file(OpenFile(path, "r+b"));
  // A count larger than the file, or a missing file with size -1, fails.
  bool ok = file != nullptr && size >= count;
  std::vector<char> piece(1024 * 1024);
  // Moves the data forward in pieces from offset count down to offset from - count. Since each
  // destination lies count bytes before its source, no byte is overwritten before it has been
  // read. Example: count 3 on a 10-byte file moves bytes 3..9 to 0..6, and the file is then cut to
  // 7.
  for (std::int64_t from = count; ok && from < size;) {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), size - from));
    ok = std::fseek(file.get(), static_cast<long>(from), SEEK_SET) == 0 &&
         std::fread(piece.data(), 1, n, file.get()) == n &&
         std::fseek(file.get(), static_cast<long>(from - count), SEEK_SET) == 0 &&
         WriteAll(file.get(), piece.data(), n);
    from += static_cast<std::int64_t>(n);
  }
  // The handle is closed before resize_file changes the file by its path.
  file.reset();
  std::error_code cut;
  if (ok) fs::resize_file(NativePath(path), static_cast<std::uintmax_t>(size - count), cut);
  if (!ok || cut) {
    *error = "cannot rewrite the start of " + path;
    return false;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  // symlink_status looks at a link itself, so a link to a directory does not count as a directory;
  // an empty path means the current directory.
  return fs::is_directory(fs::symlink_status(NativePath(path.empty() ? "." : path), error));
}

std::vector<std::string> FolderEntries(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(NativePath(directory.empty() ? "." : directory), error), end;
       !error && it != end; it.increment(error)) {
    // u8string gives the name as UTF-8 on every system, copied byte by byte into std::string.
    const std::u8string name = it->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

bool OverwriteLeadingBytes(const std::string& path, std::string_view head, std::string* error) {
  FileOwner file(OpenFile(path, "r+b"));
  // Writes over the start in place; the file grows only when head is longer than the file.
  if (!file || !WriteAll(file.get(), head.data(), head.size())) {
    *error = "cannot write the start of " + path;
    return false;
  }
  return true;
}

}  // namespace lumivo

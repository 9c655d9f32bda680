/*
 * Windows versions of the download file operations, taking UTF-8 paths and converting them to wide
 * strings. The opens pass FILE_FLAG_OPEN_REPARSE_POINT, so a link is opened as itself and refused
 * once its attributes are read. The handle then goes to the C runtime as a descriptor and then as
 * a stdio stream, which owns it from then on. A hold is made of byte-range locks on two bytes.
 * OpenHeldForWriting takes the door and then the hold. KeepHoldForReading moves the hold to a new
 * read-only handle while the writer still has the door, then closes the writer. MoveToFreeName
 * moves a file only to a free name.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "download/file_system.h"
#include "text/codepage.h"

namespace lumivo {

namespace {

// MultiByteToWide yields UTF-16 units, and each is copied into a wchar_t, which is 16 bits on
// Windows, so no unit changes.
std::wstring Wide(const std::string& utf8) {
  const std::u16string units = MultiByteToWide(65001, utf8);
  return std::wstring(units.begin(), units.end());
}

// A hold is two bytes locked far past any file's end: the door, which every download
// takes first, and the hold itself. Handing the hold from one handle to another keeps the
// door meanwhile, so that no other download slips in between.
constexpr DWORD kDoorHigh = 0x40000000;
// Only the high half of the offset is set, so each lock covers the single byte at OffsetHigh ×
// 2^32.
constexpr DWORD kHoldHigh = 0x40000001;

bool LockByte(HANDLE handle, DWORD offsetHigh) {
  OVERLAPPED at{};
  at.OffsetHigh = offsetHigh;
  // LOCKFILE_FAIL_IMMEDIATELY returns false at once when another handle has the byte, rather than
  // waiting for it.
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void UnlockByte(HANDLE handle, DWORD offsetHigh) {
  OVERLAPPED at{};
  at.OffsetHigh = offsetHigh;
  // An unlock must name the same offset and length as the lock it releases: one byte at the same
  // OffsetHigh.
  UnlockFileEx(handle, 0, 1, 0, &at);
}

}  // namespace

std::filesystem::path NativePath(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  const std::string m(mode);
  // The mode is widened byte by byte, which keeps its meaning only for ASCII modes such as "rb".
  return _wfopen(Wide(path).c_str(), std::wstring(m.begin(), m.end()).c_str());
}

bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // Any reparse point counts as a link. A missing path gives INVALID_FILE_ATTRIBUTES and so false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::FILE* OpenForWriting(const std::string& path, WriteOpen how, std::string* error) {
  // FILE_APPEND_DATA without GENERIC_WRITE lets the handle only add at the end. FILE_SHARE_READ
  // alone lets others read the file but not write to it or delete it while it is open.
  const bool createNew = how == WriteOpen::kCreateNew;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so that it is seen and refused.
  HANDLE handle = CreateFileW(Wide(path).c_str(), createNew ? GENERIC_WRITE : FILE_APPEND_DATA,
                              FILE_SHARE_READ, nullptr, createNew ? CREATE_NEW : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Saved before IsLink, whose API call can change the last error.
    const DWORD cause = GetLastError();
    if (IsLink(path)) {
      *error = path + " is a link; nothing is written through it";
    } else if (cause == ERROR_FILE_EXISTS || cause == ERROR_ALREADY_EXISTS) {
      *error = path + " is already there";
    } else {
      *error = "cannot open " + path + " (error " + std::to_string(cause) + ")";
    }
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // Since the link itself was opened, it shows up here as a reparse point and is refused, as a
  // directory is.
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(handle);
    *error = IsLink(path) ? path + " is a link; nothing is written through it"
                          : path + " is not a plain file";
    return nullptr;
  }
  // Once converted, the handle belongs to the descriptor, so a later failure closes it with
  // _close, not CloseHandle.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 _O_BINARY | (createNew ? 0 : _O_APPEND));
  if (fd < 0) {
    CloseHandle(handle);
    *error = "cannot open " + path;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, createNew ? "wb" : "ab");
  if (file == nullptr) {
    _close(fd);
    *error = "cannot open " + path;
  }
  return file;
}

// OPEN_ALWAYS creates a missing file without truncating an existing one, so a file that another
// download holds keeps its bytes until both locks are taken.
std::FILE* OpenHeldForWriting(const std::string& path, bool fresh, std::string* error) {
  // Shared, so that the holder can still tag and rename it. FILE_FLAG_OPEN_REPARSE_POINT
  // opens a link itself, so that it is seen and refused.
  HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              fresh ? OPEN_ALWAYS : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD cause = GetLastError();
    *error = IsLink(path) ? path + " is a link; nothing is written through it"
                          : "cannot open " + path + " (error " + std::to_string(cause) + ")";
    return nullptr;
  }
  // The door comes first. A download moving its hold in KeepHoldForReading keeps the door
  // meanwhile, so this call fails in that window instead of taking the briefly free hold byte.
  if (!LockByte(handle, kDoorHigh)) {
    CloseHandle(handle);
    *error = path + " is held by another download";
    return nullptr;
  }
  if (!LockByte(handle, kHoldHigh)) {
    UnlockByte(handle, kDoorHigh);
    CloseHandle(handle);
    *error = path + " is held by another download";
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(handle);
    *error = IsLink(path) ? path + " is a link; nothing is written through it"
                          : path + " is not a plain file";
    return nullptr;
  }
  LARGE_INTEGER zero{};
  // With `fresh`, moving the pointer to 0 and calling SetEndOfFile empties the file. Moving to the
  // end then makes writes follow any bytes already there.
  if ((fresh && (!SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))) ||
      !SetFilePointerEx(handle, zero, nullptr, FILE_END)) {
    CloseHandle(handle);
    *error = "cannot write " + path;
    return nullptr;
  }
  // With _O_APPEND, the runtime moves each write to the end.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_APPEND);
  if (fd < 0) {
    CloseHandle(handle);
    *error = "cannot open " + path;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "ab");
  if (file == nullptr) {
    _close(fd);
    *error = "cannot open " + path;
  }
  return file;
}

// Returns a read stream that keeps the hold. `held` is closed on every path after the handle
// lookup, so the caller must not use it afterwards.
std::FILE* KeepHoldForReading(std::FILE* held, const std::string& path, std::string* error) {
  // Any handle with write access keeps out programs that share no writing (TagLib among
  // them): the hold moves to a handle that only reads, while this one keeps the door.
  const HANDLE writer = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(held)));
  // ReOpenFile opens the same file object from the handle, not from the path, so a rename in the
  // meantime does not change which file is read.
  const HANDLE reader = ReOpenFile(writer, GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (reader == INVALID_HANDLE_VALUE) {
    const DWORD cause = GetLastError();
    std::fclose(held);
    *error = "cannot open " + path + " (error " + std::to_string(cause) + ")";
    return nullptr;
  }
  // The hold byte is free for a moment here, but the writer still has the door, so an opener that
  // starts now fails at the door.
  UnlockByte(writer, kHoldHigh);
  const bool kept = LockByte(reader, kHoldHigh);
  // Closing the writer also releases its door lock; from here on, the reader's lock on the hold
  // byte alone keeps other downloads out.
  std::fclose(held);
  if (!kept) {
    CloseHandle(reader);
    *error = "cannot keep " + path + " held";
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(reader), _O_BINARY | _O_RDONLY);
  if (fd < 0) {
    CloseHandle(reader);
    *error = "cannot open " + path;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    _close(fd);
    *error = "cannot open " + path;
  }
  return file;
}

MoveOutcome MoveToFreeName(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything has the name.
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0)) return MoveOutcome::kMoved;
  const DWORD cause = GetLastError();
  return cause == ERROR_ALREADY_EXISTS || cause == ERROR_FILE_EXISTS ? MoveOutcome::kNameTaken
                                                                     : MoveOutcome::kFailed;
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// A byte-order mark and "\r\n" line ends.
TextFileConvention SystemTextFileConvention() { return {true, "\r\n"}; }

}  // namespace lumivo

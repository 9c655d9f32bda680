#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "download/file_system.h"
#include "text/codepage.h"

namespace lumivo {

namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string units = MultiByteToWide(65001, utf8);
  return std::wstring(units.begin(), units.end());
}

}  // namespace

std::filesystem::path NativePath(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  const std::string m(mode);
  return _wfopen(Wide(path).c_str(), std::wstring(m.begin(), m.end()).c_str());
}

bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::FILE* OpenForWriting(const std::string& path, WriteOpen how, std::string* error) {
  const bool createNew = how == WriteOpen::kCreateNew;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so that it is seen and refused.
  HANDLE handle = CreateFileW(Wide(path).c_str(), createNew ? GENERIC_WRITE : FILE_APPEND_DATA,
                              FILE_SHARE_READ, nullptr, createNew ? CREATE_NEW : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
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
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(handle);
    *error = IsLink(path) ? path + " is a link; nothing is written through it"
                          : path + " is not a plain file";
    return nullptr;
  }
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

FileLock::~FileLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool FileLock::Acquire(const std::string& path, std::string* error) {
  if (handle_ != -1) return false;
  // Shared with nobody and removed by the system when closed, also when the process dies.
  HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                              nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE |
                                  FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD cause = GetLastError();
    *error = cause == ERROR_SHARING_VIOLATION || cause == ERROR_ACCESS_DENIED
                 ? path + " is held by another download"
                 : "cannot create " + path + " (error " + std::to_string(cause) + ")";
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(handle);
    *error = path + " is a link; nothing is written through it";
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  path_ = path;
  return true;
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

TextFileConvention SystemTextFileConvention() { return {true, "\r\n"}; }

}  // namespace lumivo

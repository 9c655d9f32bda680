#include <windows.h>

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

std::FILE* OpenFile(const std::string& path, const char* mode) {
  const std::string m(mode);
  return _wfopen(Wide(path).c_str(), std::wstring(m.begin(), m.end()).c_str());
}

std::int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RemoveFile(const std::string& path) {
  if (DeleteFileW(Wide(path).c_str())) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return true;
  for (size_t i = 0; i <= path.size(); ++i) {
    const bool separator = i < path.size() && (path[i] == '/' || path[i] == '\\');
    if ((separator && i > 0 && path[i - 1] != ':') || i == path.size()) {
      CreateDirectoryW(Wide(path.substr(0, i)).c_str(), nullptr);
    }
  }
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteAll(std::FILE* file, const char* data, std::size_t size) {
  return std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
}

TextFileConvention SystemTextFileConvention() { return {true, "\r\n"}; }

}  // namespace lumivo

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "download/file_system.h"

namespace lumivo {

std::filesystem::path NativePath(const std::string& utf8) { return std::filesystem::path(utf8); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::FILE* OpenForWriting(const std::string& path, WriteOpen how, std::string* error) {
  const int flags = how == WriteOpen::kCreateNew ? O_WRONLY | O_CREAT | O_EXCL
                                                 : O_WRONLY | O_APPEND;
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int cause = errno;
    if (IsLink(path)) {
      *error = path + " is a link; nothing is written through it";
    } else if (cause == EEXIST) {
      *error = path + " is already there";
    } else {
      *error = "cannot open " + path + ": " + std::strerror(cause);
    }
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *error = path + " is not a plain file";
    return nullptr;
  }
  std::FILE* file = fdopen(fd, how == WriteOpen::kCreateNew ? "wb" : "ab");
  if (file == nullptr) {
    close(fd);
    *error = "cannot open " + path;
  }
  return file;
}

FileLock::~FileLock() {
  if (handle_ < 0) return;
  // Removed before it is unlocked: whoever waits on the old file sees it gone and retries.
  unlink(path_.c_str());
  close(static_cast<int>(handle_));
}

bool FileLock::Acquire(const std::string& path, std::string* error) {
  if (handle_ >= 0) return false;
  for (int tries = 0; tries < 8; ++tries) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      *error = IsLink(path) ? path + " is a link; nothing is written through it"
                            : "cannot create " + path + ": " + std::strerror(errno);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      *error = path + " is held by another download";
      return false;
    }
    // The holder before us may have removed the file between our open and our lock.
    struct stat held {}, named {};
    if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      handle_ = fd;
      path_ = path;
      return true;
    }
    close(fd);
  }
  *error = path + " keeps changing under another download";
  return false;
}

bool IsPathSeparator(char c) { return c == '/'; }

TextFileConvention SystemTextFileConvention() { return {false, "\n"}; }

}  // namespace lumivo

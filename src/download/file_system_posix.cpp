/*
 * Opens, checks and moves download files on POSIX systems. Both open functions refuse a final
 * symbolic link through O_NOFOLLOW and refuse anything but a regular file through fstat on the
 * opened descriptor, then wrap the descriptor in a stdio stream that owns it from then on.
 * OpenHeldForWriting also takes an exclusive flock, which lasts as long as that stream stays open.
 * Because of this, KeepHoldForReading can hand back the writing stream unchanged. MoveToFreeName
 * never replaces an existing name; where the no-replace rename is missing, it uses a hard link and
 * then an unlink.
 */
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

// With kCreateNew, O_EXCL makes the open fail with EEXIST if any file has the name; otherwise the
// file must already exist and every write appends. The 0666 mode is narrowed by the process umask.
std::FILE* OpenForWriting(const std::string& path, WriteOpen how, std::string* error) {
  const int flags = how == WriteOpen::kCreateNew ? O_WRONLY | O_CREAT | O_EXCL
                                                 : O_WRONLY | O_APPEND;
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    // errno is saved first because the lstat inside IsLink may overwrite it.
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
  // Checking the descriptor rather than the path tests the very file that was opened, so a FIFO or
  // device node is refused here.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *error = path + " is not a plain file";
    return nullptr;
  }
  // From here on the stream owns fd, and closing the stream closes it.
  std::FILE* file = fdopen(fd, how == WriteOpen::kCreateNew ? "wb" : "ab");
  if (file == nullptr) {
    close(fd);
    *error = "cannot open " + path;
  }
  return file;
}

std::FILE* OpenHeldForWriting(const std::string& path, bool fresh, std::string* error) {
  // Without O_TRUNC, a file that another download holds is not emptied by this open; the
  // truncation waits until the lock below has been taken.
  const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (fresh ? O_CREAT : 0), 0666);
  if (fd < 0) {
    const int cause = errno;
    *error = IsLink(path) ? path + " is a link; nothing is written through it"
                          : "cannot open " + path + ": " + std::strerror(cause);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *error = path + " is not a plain file";
    return nullptr;
  }
  // Held by the open file itself: released when it closes, also when the process dies.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    *error = path + " is held by another download";
    return nullptr;
  }
  // After truncation the end is 0. When resuming, the stream starts after the bytes already
  // written.
  if ((fresh && ftruncate(fd, 0) != 0) || lseek(fd, 0, SEEK_END) < 0) {
    close(fd);
    *error = "cannot write " + path;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "ab");
  if (file == nullptr) {
    close(fd);
    *error = "cannot open " + path;
  }
  return file;
}

// flock keeps no other program from opening the file: the writing file is the hold.
std::FILE* KeepHoldForReading(std::FILE* held, const std::string&, std::string*) { return held; }

MoveOutcome MoveToFreeName(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE checks the name and moves the file in one step, so a file already at `to` is
  // never overwritten.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return MoveOutcome::kMoved;
  }
  if (errno == EEXIST) return MoveOutcome::kNameTaken;
  // EINVAL or ENOSYS means the flag or the call is not supported; any other error is final.
  if (errno != EINVAL && errno != ENOSYS) return MoveOutcome::kFailed;
  // A file system without the flag: a hard link is made only where no name is.
  if (link(from.c_str(), to.c_str()) != 0) {
    return errno == EEXIST ? MoveOutcome::kNameTaken : MoveOutcome::kFailed;
  }
  // The link already puts the data under `to`; removing `from` leaves one name, as a rename would.
  unlink(from.c_str());
  return MoveOutcome::kMoved;
}

bool IsPathSeparator(char c) { return c == '/'; }

TextFileConvention SystemTextFileConvention() { return {false, "\n"}; }

}  // namespace lumivo

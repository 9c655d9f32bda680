// The name TagLib opens a file by: the UTF-8 bytes on POSIX; on Windows the UTF-16 name,
// which TagLib opens with the wide calls, so that Chinese names work under any code page.
#pragma once

#include <string>

#include <taglib/tiostream.h>

namespace lumivo {

class TagFileName {
 public:
  explicit TagFileName(const std::string& utf8Path);
  TagLib::FileName Get() const;

 private:
  std::string utf8_;
  std::wstring wide_;
};

}  // namespace lumivo

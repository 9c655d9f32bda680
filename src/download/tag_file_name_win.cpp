/*
 * Converts the UTF-8 path to UTF-16 once, at construction, so Get only wraps the stored wide name.
 */
#include "download/tag_file_name.h"

#include "text/codepage.h"

namespace lumivo {

TagFileName::TagFileName(const std::string& utf8Path) : utf8_(utf8Path) {
  const std::u16string units = MultiByteToWide(65001, utf8Path);
  wide_.assign(units.begin(), units.end());
}

TagLib::FileName TagFileName::Get() const { return TagLib::FileName(wide_.c_str()); }

}  // namespace lumivo

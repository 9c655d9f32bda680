/*
 * Gives TagLib the stored UTF-8 path bytes unchanged; wide_ stays empty.
 */
#include "download/tag_file_name.h"

namespace lumivo {

TagFileName::TagFileName(const std::string& utf8Path) : utf8_(utf8Path) {}

TagLib::FileName TagFileName::Get() const { return utf8_.c_str(); }

}  // namespace lumivo

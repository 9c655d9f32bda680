#include "text/byte_search.h"

namespace lumivo {

// The Windows C runtime has no memmem; the standard library's search looks for the
// first byte with memchr and compares from there.
std::size_t FindBytes(std::string_view haystack, std::string_view needle, std::size_t from) {
  return haystack.find(needle, from);
}

}  // namespace lumivo

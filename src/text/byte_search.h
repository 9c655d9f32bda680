// Plain byte search with no regard to characters: the C library's memmem where it has
// one.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumivo {

// Offset of the first occurrence of a non-empty `needle` wholly inside `haystack` at or
// after `from`; npos when there is none.
std::size_t FindBytes(std::string_view haystack, std::string_view needle, std::size_t from);

}  // namespace lumivo

// The system's code-page conversion, as MultiByteToWideChar and WideCharToMultiByte do
// it with flags 0 and no default character: malformed input becomes U+FFFD, a unit the
// code page lacks becomes its default character "?". Code pages: 65001 (UTF-8), 936
// (GBK) and 0 (the ANSI code page; 936 where the program is meant to run).
#pragma once

#include <string>
#include <string_view>

namespace lumivo {

std::u16string MultiByteToWide(unsigned codePage, std::string_view bytes);
std::string WideToMultiByte(unsigned codePage, std::u16string_view units);

}  // namespace lumivo

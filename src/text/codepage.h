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
// UTF-8 to code page 936: WideToMultiByte(936, MultiByteToWide(65001, utf8)), in one
// pass where the conversion is the project's own.
std::string Utf8ToCodePage936(std::string_view utf8);

}  // namespace lumivo

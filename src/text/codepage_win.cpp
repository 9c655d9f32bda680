#include <windows.h>

#include "text/codepage.h"
#include "text/system_binding_win.h"

namespace lumivo {
namespace {

SystemFunction<decltype(::MultiByteToWideChar)> BoundMultiByteToWideChar(nullptr,
                                                                         "MultiByteToWideChar");
SystemFunction<decltype(::WideCharToMultiByte)> BoundWideCharToMultiByte("kernel32.dll",
                                                                         "WideCharToMultiByte");

}  // namespace

// Both conversions ask for the exact size in the target code page first, so the whole
// text always fits.
std::u16string MultiByteToWide(unsigned codePage, std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  // Wine drops whatever follows a truncated sequence at the very end of its input;
  // three zero bytes after the text give that sequence its end, and the zero units
  // they turn into are cut off again (a text never holds a zero byte).
  std::string padded(bytes);
  padded.append(3, '\0');
  const int size = static_cast<int>(padded.size());
  const int n = BoundMultiByteToWideChar(codePage, 0, padded.data(), size, nullptr, 0);
  if (n <= 0) return std::u16string();
  std::u16string units(n, u'\0');
  BoundMultiByteToWideChar(codePage, 0, padded.data(), size,
                           reinterpret_cast<wchar_t*>(units.data()), n);
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  return units;
}

std::string WideToMultiByte(unsigned codePage, std::u16string_view units) {
  if (units.empty()) return std::string();
  const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
  const int n = BoundWideCharToMultiByte(codePage, 0, wide, static_cast<int>(units.size()), nullptr,
                                         0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string bytes(n, '\0');
  BoundWideCharToMultiByte(codePage, 0, wide, static_cast<int>(units.size()), bytes.data(), n,
                           nullptr, nullptr);
  return bytes;
}

// Windows' own bytes, through the system's two conversions.
std::string Utf8ToCodePage936(std::string_view utf8) {
  return WideToMultiByte(936, MultiByteToWide(65001, utf8));
}

}  // namespace lumivo

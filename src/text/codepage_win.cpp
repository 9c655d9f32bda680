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
  const int n = BoundMultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, 0);
  if (n <= 0) return std::u16string();
  std::u16string units(n, u'\0');
  BoundMultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                           reinterpret_cast<wchar_t*>(units.data()), n);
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

}  // namespace lumivo

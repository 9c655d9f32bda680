/*
 * Converts the program's GBK texts to and from the UTF-16 that the wide window functions take,
 * using code page 936, and passes a window's whole text through that conversion.
 */
#include "ui/win32/wide_text.h"

#include "text/codepage.h"

namespace lumivo {

namespace {
constexpr unsigned kGbk = 936;
}

std::wstring ToWide(const Text& text) {
  const std::u16string units = MultiByteToWide(kGbk, text.View());
  return std::wstring(units.begin(), units.end());
}

Text FromWide(std::wstring_view wide) {
  const std::u16string_view units(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
  return AbsentWhenEmpty(WideToMultiByte(kGbk, units));
}

Text ReadWindowText(HWND window) {
  const int n = GetWindowTextLengthW(window);
  if (n <= 0) return Text();
  // Room for the terminating null that GetWindowTextW writes; the string is then cut to the count
  // it reports.
  std::wstring wide(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(window, wide.data(), n + 1);
  wide.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return FromWide(wide);
}

void WriteWindowText(HWND window, const Text& text) {
  SetWindowTextW(window, ToWide(text).c_str());
}

}  // namespace lumivo

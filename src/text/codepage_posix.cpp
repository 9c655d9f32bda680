/*
 * Forwards each of the three conversions declared in codepage.h unchanged to the project's own
 * converter in lumivo::portable, with no extra handling.
 */
#include "text/codepage.h"
#include "text/codepage_portable.h"

namespace lumivo {

std::u16string MultiByteToWide(unsigned codePage, std::string_view bytes) {
  return portable::MultiByteToWide(codePage, bytes);
}

std::string WideToMultiByte(unsigned codePage, std::u16string_view units) {
  return portable::WideToMultiByte(codePage, units);
}

std::string Utf8ToCodePage936(std::string_view utf8) { return portable::Utf8ToCodePage936(utf8); }

}  // namespace lumivo

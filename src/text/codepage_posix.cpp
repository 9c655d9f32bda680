#include "text/codepage.h"
#include "text/codepage_portable.h"

namespace lumivo {

std::u16string MultiByteToWide(unsigned codePage, std::string_view bytes) {
  return portable::MultiByteToWide(codePage, bytes);
}

std::string WideToMultiByte(unsigned codePage, std::u16string_view units) {
  return portable::WideToMultiByte(codePage, units);
}

}  // namespace lumivo

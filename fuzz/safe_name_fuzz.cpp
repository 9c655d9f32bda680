// The safe-name maker on any song name and extension a server can send. Properties: a
// name that no file system refuses: never empty, never over kMaxFileNameBytes, no
// separator or other forbidden or control character, no device name (also one that the
// cut or the extension makes), no blank or dot at either end, well-formed UTF-8; and the
// name is a fixed point.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "download/file_name.h"
#include "fuzz_check.h"

using lumivo::fuzz::Require;

namespace {

bool IsDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

bool IsWellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string extension = in.ConsumeRandomLengthString(300);
  const std::string stem = in.ConsumeRemainingBytesAsString();
  const std::string name = lumivo::SafeFileName(stem, extension);

  Require(!name.empty(), "never empty");
  Require(name.size() <= lumivo::kMaxFileNameBytes, "never over the longest name");
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    Require(u >= 0x20 && u != 0x7F, "no control character");
    Require(std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos,
            "no separator or forbidden character");
  }
  Require(!IsDeviceName(name), "no device name");
  Require(name.front() != ' ', "no leading blank");
  Require(name.back() != ' ' && name.back() != '.', "no trailing blank or dot");
  Require(IsWellFormedUtf8(name), "well-formed UTF-8");
  Require(lumivo::SafeFileName(name, "") == name, "a safe name stays as it is");
  return 0;
}

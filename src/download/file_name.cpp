/*
 * Builds file names for saved songs and picks their extensions. SafeFileName scans the stem by
 * UTF-8 character and replaces forbidden, control and malformed bytes, trims the ends, filters the
 * extension, cuts the name to kMaxFileNameBytes at a character boundary and prefixes reserved
 * device names. NumberedFileName reuses it and fits a " (n)" suffix within the same limit.
 * SongFileExtension tries the Content-Type, then the address and format extensions, against
 * kAudioTypes, and falls back to ".mp3".
 */
#include "download/file_name.h"

#include <cctype>

#include "download/file_system.h"
#include "text/ascii.h"

namespace lumivo {

namespace {

constexpr std::string_view kForbidden = "\\/:*?\"<>|";

constexpr std::string_view kReservedNames[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// Length of the well-formed UTF-8 character at `s[i]`, 0 when malformed.
size_t CharacterLength(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t length = 0;
  unsigned minimum = 0;
  unsigned value = 0;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are not accepted as lead bytes, since they could only start overlong two-byte
  // forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  // A character cut off by the end of s counts as malformed.
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, which is below 0x800), code points past
  // U+10FFFF and UTF-16 surrogates.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

bool IsCutAtEnd(char c) { return c == ' ' || c == '.'; }

void CutTrailing(std::string* s) {
  while (!s->empty() && IsCutAtEnd(s->back())) s->pop_back();
}

// Windows reserves the device names also before an extension ("nul.mp3") and with
// trailing blanks.
bool IsReserved(std::string_view stem) {
  // Only the part before the first dot counts: "nul.tar.mp3" has the base "nul".
  std::string_view base = stem.substr(0, stem.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view name : kReservedNames) {
    if (EqualsIgnoringAsciiCase(base, name)) return true;
  }
  return false;
}

// Whole characters only, at most `limit` bytes.
std::string CutToBytes(std::string_view s, size_t limit) {
  size_t end = 0;
  while (end < s.size()) {
    const size_t length = CharacterLength(s, end);
    // A malformed byte counts as one byte, so the scan always advances. It stops before the first
    // character that would cross the limit.
    const size_t step = length == 0 ? 1 : length;
    if (end + step > limit) break;
    end += step;
  }
  return std::string(s.substr(0, end));
}

}  // namespace

std::string SafeFileName(std::string_view stem, std::string_view extension) {
  std::string clean;
  for (size_t i = 0; i < stem.size();) {
    const size_t length = CharacterLength(stem, i);
    if (length == 0) {
      clean += '_';
      ++i;
      continue;
    }
    const char c = stem[i];
    const bool control = length == 1 && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
    // Every forbidden character is ASCII, so only one-byte characters are checked against
    // kForbidden; multi-byte characters are copied whole.
    if (control || (length == 1 && kForbidden.find(c) != std::string_view::npos)) {
      clean += '_';
    } else {
      clean.append(stem.substr(i, length));
    }
    i += length;
  }
  size_t first = clean.find_first_not_of(' ');
  // Leading blanks are removed; leading dots stay, because only the end of the stem loses dots.
  clean.erase(0, first == std::string::npos ? clean.size() : first);
  CutTrailing(&clean);
  if (clean.empty()) clean = "song";

  std::string safeExtension;
  for (char c : extension) {
    // Keeps letters and digits plus a dot only in first place, so ".m/p3" becomes ".mp3", while
    // "mp3" stays "mp3" with no dot added.
    if (std::isalnum(static_cast<unsigned char>(c)) || (c == '.' && safeExtension.empty())) {
      safeExtension += c;
    }
  }
  // A lone dot is dropped, so "" and "." both give no extension.
  if (safeExtension == ".") safeExtension.clear();
  // Room for the stem, whatever the caller passes.
  constexpr size_t kLongestExtension = 16;
  if (safeExtension.size() > kLongestExtension) safeExtension.resize(kLongestExtension);
  // The stem gets what the extension leaves: with ".mp3", at most 176 bytes.
  std::string name = CutToBytes(clean, kMaxFileNameBytes - safeExtension.size());
  // The cut can leave blanks or dots at the new end, so the name is trimmed again, and it becomes
  // "song" if nothing is left.
  CutTrailing(&name);
  if (name.empty()) name = "song";
  // Checked on what is left after the cut: "CON" + blanks + "x" is cut to "CON".
  if (IsReserved(name + safeExtension)) {
    // The added underscore can take the name one byte past the limit, so it is cut and trimmed
    // once more.
    name = CutToBytes("_" + name, kMaxFileNameBytes - safeExtension.size());
    CutTrailing(&name);
  }
  return name + safeExtension;
}

std::string NumberedFileName(std::string_view stem, std::string_view extension, int number) {
  const std::string first = SafeFileName(stem, extension);
  if (number <= 1) return first;
  // The extension as SafeFileName keeps it: what it appends to any plain stem.
  const std::string safeExtension = SafeFileName("x", extension).substr(1);
  const std::string suffix = " (" + std::to_string(number) + ")";
  // first always ends with safeExtension, so removing that many bytes leaves its stem.
  const std::string_view firstStem =
      std::string_view(first).substr(0, first.size() - safeExtension.size());
  std::string base =
      CutToBytes(firstStem, kMaxFileNameBytes - safeExtension.size() - suffix.size());
  CutTrailing(&base);
  return base + suffix + safeExtension;
}

std::string SongFileStem(std::string_view name, std::string_view singer) {
  if (name.empty()) return std::string(singer);
  if (singer.empty()) return std::string(name);
  return std::string(name) + " - " + std::string(singer);
}

std::string AddressExtension(std::string_view address) {
  std::string_view path = address;
  const size_t scheme = path.find("://");
  if (scheme != std::string_view::npos) path.remove_prefix(scheme + 3);
  path = path.substr(0, path.find_first_of("?#"));
  const size_t slash = path.find('/');
  path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  // On an empty path, rfind gives npos and npos + 1 wraps to 0, so the segment is empty.
  const std::string_view segment = path.substr(path.rfind('/') + 1);
  const size_t dot = segment.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  const std::string_view letters = segment.substr(dot + 1);
  // Example: "down.ashx" gives ".ashx", while "file.tar-gz" gives an empty result because of the
  // hyphen.
  bool plain = !letters.empty() && letters.size() <= 5;
  for (char c : letters) plain = plain && std::isalnum(static_cast<unsigned char>(c));
  if (!plain) return std::string();
  std::string extension = ".";
  for (char c : letters) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

namespace {

std::string_view TrimmedBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// `extension` (".mp3", any case) when it is an audio type's; empty otherwise.
std::string_view AudioExtension(std::string_view extension) {
  for (const AudioType& type : kAudioTypes) {
    if (EqualsIgnoringAsciiCase(extension, type.extension)) return type.extension;
  }
  return {};
}

std::string_view AudioTypeExtension(std::string_view contentType) {
  // Parameters after ';' and the blanks around the type are dropped, so "Audio/MPEG ; charset=x"
  // matches "audio/mpeg".
  const std::string_view type = TrimmedBlanks(contentType.substr(0, contentType.find(';')));
  for (const AudioType& entry : kAudioTypes) {
    if (EqualsIgnoringAsciiCase(type, entry.contentType)) return entry.extension;
  }
  return {};
}

}  // namespace

std::string SongFileExtension(std::string_view contentType, std::string_view lastAddress,
                              std::string_view format, std::string_view firstAddress) {
  // Appended, not "literal" + std::string, which GCC 12 warns about falsely.
  std::string formatExtension = ".";
  formatExtension += TrimmedBlanks(format);
  // The order sets the priority, and the first non-empty candidate wins. Address extensions go
  // through AudioExtension, so ".ashx" yields an empty candidate and is passed over.
  const std::string_view candidates[] = {
      AudioTypeExtension(contentType),
      AudioExtension(AddressExtension(lastAddress)),
      AudioExtension(formatExtension),
      AudioExtension(AddressExtension(firstAddress)),
  };
  for (std::string_view extension : candidates) {
    if (!extension.empty()) return std::string(extension);
  }
  return ".mp3";
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string path(directory);
  // No separator is added when the directory already ends with one.
  if (!IsPathSeparator(path.back())) path += '/';
  return path + std::string(name);
}

bool IsWebPageType(std::string_view contentType) {
  std::string type;
  for (char c : contentType.substr(0, contentType.find(';'))) {
    if (c == ' ' || c == '\t') continue;
    type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Blanks and tabs are dropped before the test, which matches any text/ type and any type
  // containing "html", such as application/xhtml+xml.
  return type.rfind("text/", 0) == 0 || type.find("html") != std::string::npos;
}

}  // namespace lumivo

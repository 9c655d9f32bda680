// Names for the files a download writes, safe on both systems whatever the song is
// called.
#pragma once

#include <string>
#include <string_view>

namespace lumivo {

inline constexpr std::size_t kMaxFileNameBytes = 180;

// `stem` + `extension` (".mp3", or empty) made safe for Windows and POSIX file systems:
// \ / : * ? " < > | and control characters become "_", blanks and dots are cut from the
// stem's end, a reserved device name (CON, NUL, COM1, ... in any case, with or without
// an extension) gets a "_" in front, an empty stem becomes "song", and the whole name
// is cut to at most kMaxFileNameBytes bytes at a character boundary (the extension to
// 16). UTF-8 in and out; malformed bytes become "_".
// Example: SafeFileName("AC/DC: live?", ".mp3") == "AC_DC_ live_.mp3".
std::string SafeFileName(std::string_view stem, std::string_view extension);

// SafeFileName(stem, extension) for `number` 1; from 2 on, " (number)" before the
// extension, the stem cut further so that the name keeps within kMaxFileNameBytes.
// Example: NumberedFileName("a", ".mp3", 2) == "a (2).mp3".
std::string NumberedFileName(std::string_view stem, std::string_view extension, int number);

// "name - singer", or whichever of the two is not empty.
std::string SongFileStem(std::string_view name, std::string_view singer);

// The extension of the address's last path segment (".mp3"), query and fragment left
// out, when it is 1 to 5 letters or digits; otherwise the one of `contentType`
// (audio/mpeg -> ".mp3", ...); ".mp3" when neither says.
std::string SongFileExtension(std::string_view address, std::string_view contentType);

// The path of `name` in `directory` ("" means the current directory). A final "\\" on
// the folder is a separator only where the system reads it so (Windows).
std::string JoinPath(std::string_view directory, std::string_view name);

}  // namespace lumivo

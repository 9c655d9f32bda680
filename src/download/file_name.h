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

// The audio types a song's file may come as, and the extension each gives: the only
// extensions a saved song ever gets.
struct AudioType {
  std::string_view contentType;
  std::string_view extension;
};
inline constexpr AudioType kAudioTypes[] = {
    {"audio/mpeg", ".mp3"},     {"audio/mp3", ".mp3"},      {"audio/x-mpeg", ".mp3"},
    {"audio/mpeg3", ".mp3"},    {"audio/x-mp3", ".mp3"},    {"audio/mp4", ".m4a"},
    {"audio/x-m4a", ".m4a"},    {"audio/m4a", ".m4a"},      {"audio/aac", ".aac"},
    {"audio/x-aac", ".aac"},    {"audio/ogg", ".ogg"},      {"audio/opus", ".opus"},
    {"audio/flac", ".flac"},    {"audio/x-flac", ".flac"},  {"audio/wav", ".wav"},
    {"audio/x-wav", ".wav"},    {"audio/wave", ".wav"},     {"audio/vnd.wave", ".wav"},
    {"audio/x-ms-wma", ".wma"}, {"audio/ape", ".ape"},      {"audio/x-ape", ".ape"},
};

// The extension of the address's last path segment, lower case, query and fragment left
// out, when it is 1 to 5 letters or digits (".mp3", ".ashx"); empty otherwise.
std::string AddressExtension(std::string_view address);

// The extension of a song's file, from the first of these that names an audio type:
// the `contentType` of the answer that carried the song, the extension of `lastAddress`
// (the one that answered, after redirects), the song's `format` fact ("MP3"), the
// extension of `firstAddress`; ".mp3" when none does. A handler's script extension
// (".ashx", ".php", ...) is never one.
// Example: SongFileExtension("text/plain", "http://h/down.ashx?id=1", "MP3", "") == ".mp3".
std::string SongFileExtension(std::string_view contentType, std::string_view lastAddress,
                              std::string_view format, std::string_view firstAddress);

// The path of `name` in `directory` ("" means the current directory). A final "\\" on
// the folder is a separator only where the system reads it so (Windows).
std::string JoinPath(std::string_view directory, std::string_view name);

// True for a Content-Type of text or HTML (any case, parameters ignored): an error or
// quota page, which answers a song's address with 200 as well.
bool IsWebPageType(std::string_view contentType);

}  // namespace lumivo

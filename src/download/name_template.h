// Names of saved songs from a template of the song's facts: "{name} - {singer}" by
// default, "{singer}/{name}" for a folder per singer.
#pragma once

#include <string>
#include <string_view>

#include "analysis/song_facts.h"

namespace lumivo {

inline constexpr std::string_view kDefaultNameTemplate = "{name} - {singer}";

// The values a template's fields stand for, plain text (markup removed, references
// decoded, one line), not yet safe for a file name.
struct NameFields {
  std::string name;
  std::string singer;    // 演唱, else 原唱
  std::string original;  // 原唱
  std::string lyricist;
  std::string composer;
  std::string category;  // 原创 / 翻唱 / 伴奏; empty for another code
  std::string cat;       // yc / fc / bz as the address has it
  std::string number;
};
NameFields NameFieldsOf(const SongFacts& facts);

// Empty when `nameTemplate` can be used; otherwise one line saying what is wrong (an
// unknown field, a brace without its partner, no field or text for the file itself).
std::string CheckNameTemplate(std::string_view nameTemplate);

// Where a song goes under the folder it is saved in.
struct SongName {
  std::string folders;  // "" or "林小雨/2013": each part already safe, "/" between them
  std::string stem;     // the file's name before its extension, not yet made safe
};

// Expands a checked template: each "/"-separated part on its own, so that a "/" in a
// value never makes a folder. A field without a value is left out with the separators
// around it (blanks, - _ . , ; : · ~ and brackets): "{name} - {singer}" without a singer
// gives "name", "{name} - {cat} - {number}" without a code gives "name - number". A
// folder part that comes out empty (or only dots) is left out; ".{ext}" at the template's end is
// dropped, since the extension is always added, and {ext} elsewhere is `extension`
// without its dot.
// Example: ExpandNameTemplate("{singer}/{name}", fields, ".mp3") == {"林小雨", "月光下的小镇"}.
SongName ExpandNameTemplate(std::string_view nameTemplate, const NameFields& fields,
                            std::string_view extension);

// The stem a song is saved under: a name is never hidden or empty, so leading dots and
// blanks go, and a stem that is then empty is the song's number (cleaned the same way),
// else "song".
// Example: VisibleStem(".", fields) == "10010001".
std::string VisibleStem(std::string_view stem, const NameFields& fields);

}  // namespace lumivo

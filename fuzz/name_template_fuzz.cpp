// A user's name template with song facts a page can hold. Properties, for every template
// CheckNameTemplate accepts: it expands; each folder is a name of its own (not empty, not
// only dots and blanks, no separator), so the song never leaves the chosen folder; a
// field with a value in the file's part stands whole in the stem (only the template's
// separators go with an empty field); and the stem as the download names the file (leading
// dots and blanks dropped, else the song's number, then SafeFileName) gives a non-empty
// name without a separator that is not "." or "..", and visible.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "download/file_name.h"
#include "download/name_template.h"
#include "fuzz_check.h"

using lumivo::fuzz::Require;

namespace {

struct Field {
  std::string_view token;
  std::string lumivo::NameFields::*value;
};
constexpr Field kFields[] = {
    {"{name}", &lumivo::NameFields::name},         {"{singer}", &lumivo::NameFields::singer},
    {"{original}", &lumivo::NameFields::original}, {"{lyricist}", &lumivo::NameFields::lyricist},
    {"{composer}", &lumivo::NameFields::composer}, {"{category}", &lumivo::NameFields::category},
    {"{cat}", &lumivo::NameFields::cat},           {"{number}", &lumivo::NameFields::number},
};

bool HasSeparator(std::string_view s) { return s.find_first_of("/\\") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string nameTemplate = in.ConsumeRandomLengthString(200);
  lumivo::NameFields fields;
  for (const Field& field : kFields) fields.*(field.value) = in.ConsumeRandomLengthString(60);
  // The extensions a song can get, and none (as the saved song's plain stem asks).
  constexpr std::string_view kExtensions[] = {".mp3", ".m4a", ".aac", ".ogg", ".opus",
                                              ".flac", ".wav", ".wma", ".ape", ""};
  const std::string_view extension =
      kExtensions[in.ConsumeIntegralInRange<size_t>(0, std::size(kExtensions) - 1)];
  if (!lumivo::CheckNameTemplate(nameTemplate).empty()) return 0;

  const lumivo::SongName name = lumivo::ExpandNameTemplate(nameTemplate, fields, extension);

  for (size_t start = 0; !name.folders.empty();) {
    const size_t slash = name.folders.find('/', start);
    const std::string_view folder = std::string_view(name.folders).substr(start, slash - start);
    Require(folder.find_first_not_of(". ") != std::string_view::npos,
            "a folder is not empty, \".\", \"..\" or only dots and blanks");
    Require(!HasSeparator(folder), "no separator in a folder");
    if (slash == std::string::npos) break;
    start = slash + 1;
  }

  std::string_view filePart = nameTemplate;
  filePart = filePart.substr(filePart.rfind('/') + 1);
  if (filePart.size() >= 6 && filePart.substr(filePart.size() - 6) == ".{ext}") filePart.remove_suffix(6);
  for (const Field& field : kFields) {
    const std::string& value = fields.*(field.value);
    if (value.empty() || filePart.find(field.token) == std::string_view::npos) continue;
    Require(name.stem.find(value) != std::string::npos, "a field's value stands whole in the stem");
  }
  if (!extension.empty() && filePart.find("{ext}") != std::string_view::npos) {
    Require(name.stem.find(extension.substr(1)) != std::string::npos, "{ext} stands whole in the stem");
  }

  const std::string fileName = lumivo::SafeFileName(lumivo::VisibleStem(name.stem, fields), extension);
  Require(!fileName.empty() && fileName != "." && fileName != "..", "a file name");
  Require(!HasSeparator(fileName), "no separator in the file name");
  Require(fileName.front() != '.', "a file name is visible");
  return 0;
}

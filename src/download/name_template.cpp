/*
 * Turns a file-name template and a song's facts into folders and a file stem. The template is
 * split at '/', and ParsePart splits each part into alternating literal and field pieces.
 * ExpandPart puts in the values, and for a field without a value it drops the template separators
 * next to it, keeping one separator between the values on either side. CheckNameTemplate runs the
 * same parsing ahead of time to report errors; ExpandPart returns an unparsable part as written.
 */
#include "download/name_template.h"

#include <vector>

#include "download/file_name.h"
#include "download/lyrics.h"
#include "download/song_download.h"
#include "download/song_tags.h"

namespace lumivo {

namespace {

struct NameField {
  std::string_view name;
  // A pointer to member that picks the value out of a NameFields. {ext} has none and takes its
  // value from the extension argument.
  std::string NameFields::*value;  // null: {ext}
};
constexpr NameField kNameFields[] = {
    {"name", &NameFields::name},         {"singer", &NameFields::singer},
    {"original", &NameFields::original}, {"lyricist", &NameFields::lyricist},
    {"composer", &NameFields::composer}, {"category", &NameFields::category},
    {"cat", &NameFields::cat},           {"number", &NameFields::number},
    {"ext", nullptr},
};

// Exact, case-sensitive match, so "{Name}" is an unknown field.
const NameField* FindField(std::string_view name) {
  for (const NameField& field : kNameFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// Characters that only separate fields, which go with a field that has no value.
constexpr std::string_view kSeparators[] = {" ", "-", "_", ".", ",", ";", ":", "~", "·",
                                            "(", ")", "[", "]", "（", "）", "【", "】",
                                            "，", "　"};
// The brackets are listed apart so that WithoutBrackets can drop them from a separator run while
// it keeps the rest.
constexpr std::string_view kBrackets[] = {"(", ")", "[", "]", "（", "）", "【", "】"};

// Returns the byte length of the separator starting at s[i], or 0. With bracketsToo false, a
// bracket also gives 0, and a caller tells the two cases apart by asking again with true.
size_t SeparatorAt(std::string_view s, size_t i, bool bracketsToo = true) {
  for (std::string_view separator : kSeparators) {
    if (s.substr(i, separator.size()) != separator) continue;
    if (!bracketsToo) {
      for (std::string_view bracket : kBrackets) {
        if (bracket == separator) return 0;
      }
    }
    return separator.size();
  }
  return 0;
}

// The separators at the end of `s` (`*run` gets them) and what stands before them.
std::string_view SplitTrailingSeparators(std::string_view s, std::string_view* run) {
  size_t end = s.size();
  // Strips one separator from the end at a time until none matches. Example: "Song - " gives
  // "Song" and the run " - ".
  for (bool more = true; more;) {
    more = false;
    for (std::string_view separator : kSeparators) {
      if (end >= separator.size() && s.substr(end - separator.size(), separator.size()) == separator) {
        end -= separator.size();
        more = true;
        break;
      }
    }
  }
  *run = s.substr(end);
  return s.substr(0, end);
}

std::string_view SplitLeadingSeparators(std::string_view s, std::string_view* run) {
  size_t start = 0;
  // Example: " - x" gives the run " - " and returns "x".
  while (start < s.size()) {
    const size_t length = SeparatorAt(s, start);
    if (length == 0) break;
    start += length;
  }
  *run = s.substr(0, start);
  return s.substr(start);
}

// Example: ") - " becomes " - ", and " (" becomes " ".
std::string WithoutBrackets(std::string_view run) {
  std::string kept;
  for (size_t i = 0; i < run.size();) {
    const size_t length = SeparatorAt(run, i, false);
    if (length == 0) {
      // `run` holds only separators, so a zero length above always means a bracket, and this step
      // always moves i forward.
      i += SeparatorAt(run, i);  // a bracket
      continue;
    }
    kept.append(run.substr(i, length));
    i += length;
  }
  return kept;
}

// One piece of a template part: literal text or a field's value.
struct Piece {
  std::string text;
  bool field = false;
};

// Splits a part into pieces; false on an unknown field or a lone brace.
bool ParsePart(std::string_view part, std::vector<Piece>* pieces, std::string* error) {
  std::string literal;
  for (size_t i = 0; i < part.size();) {
    // Any '}' that belongs to a field has been skipped with that field, so a '}' found here has no
    // '{'.
    if (part[i] == '}') {
      *error = "a \"}\" without its \"{\"";
      return false;
    }
    if (part[i] != '{') {
      literal += part[i++];
      continue;
    }
    const size_t close = part.find('}', i);
    const size_t nextOpen = part.find('{', i + 1);
    // "{a{b}" is refused because the second '{' comes before the '}'.
    if (close == std::string_view::npos || nextOpen < close) {
      *error = "a \"{\" without its \"}\"";
      return false;
    }
    const std::string_view name = part.substr(i + 1, close - i - 1);
    if (FindField(name) == nullptr) {
      *error = "unknown field {" + std::string(name) + "}";
      return false;
    }
    // Empty literals are pushed too, so pieces always alternate: "{name} - {singer}" gives "",
    // name, " - ", singer, "".
    pieces->push_back({literal, false});
    literal.clear();
    pieces->push_back({std::string(name), true});
    i = close + 1;
  }
  pieces->push_back({literal, false});
  return true;
}

std::vector<std::string_view> SplitParts(std::string_view nameTemplate) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = nameTemplate.find('/', start);
    // When there is no '/', npos - start still takes the rest of the string. "a//b" gives "a", "",
    // "b", and "" gives one empty part.
    parts.push_back(nameTemplate.substr(start, slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// One part with its fields' values; a field without one goes with the template's
// separators around it, never with a value's own ("Song (Live)" keeps its ")"), and
// between the values on its two sides one separator stays (brackets dropped from it).
std::string ExpandPart(std::string_view part, const NameFields& fields,
                       std::string_view extension) {
  std::vector<Piece> pieces;
  std::string error;
  if (!ParsePart(part, &pieces, &error)) return std::string(part);
  std::string out;
  bool afterEmpty = false;  // a field without a value took the separators before it
  std::string pending;      // the separator for the next text after it
  size_t valueEnd = 0;      // where the last value ends: an empty field takes nothing before
  // The pending separator is written only after a dropped field, and only if something already
  // stands before the new text.
  const auto append = [&](std::string_view text) {
    if (afterEmpty && !out.empty()) out += pending;
    out += text;
    afterEmpty = false;
    pending.clear();
  };
  for (const Piece& piece : pieces) {
    if (!piece.field) {
      std::string_view text = piece.text;
      // After a dropped field, the next literal loses its leading separators. The run trimmed
      // before the field stays as the pending separator, and this run is used only when that one
      // was empty.
      if (afterEmpty) {
        std::string_view leading;
        text = SplitLeadingSeparators(text, &leading);
        if (pending.empty()) pending = WithoutBrackets(leading);
      }
      if (!text.empty()) append(text);
      continue;
    }
    const NameField* field = FindField(piece.text);
    const std::string value = field->value == nullptr
                                  ? std::string(extension.substr(extension.rfind('.') + 1))
                                  : fields.*(field->value);
    if (!value.empty()) {
      append(value);
      // Trimming for a later empty field starts here, so a value's own ")" in "Song (Live)" is
      // never cut.
      valueEnd = out.size();
      continue;
    }
    if (!afterEmpty) {
      std::string_view trailing;
      // Trace for "{name} - {singer}" with no singer: out is "Song - " and valueEnd is 4. The
      // trailing " - " is cut, pending becomes " - ", and the result is "Song". For "{name} -
      // {cat} - {number}" with no code, the pending " - " comes back before the number: "Song -
      // 0001".
      const size_t keep =
          valueEnd + SplitTrailingSeparators(std::string_view(out).substr(valueEnd), &trailing).size();
      pending = WithoutBrackets(trailing);
      out.resize(keep);
      afterEmpty = true;
    }
  }
  return out;
}

}  // namespace

NameFields NameFieldsOf(const SongFacts& facts) {
  NameFields fields;
  fields.name = PlainTextLine(facts.name.utf8);
  fields.singer = SingerForName(facts);
  fields.original = PlainTextLine(facts.originalSinger.utf8);
  fields.lyricist = PlainTextLine(facts.lyricist.utf8);
  fields.composer = PlainTextLine(facts.composer.utf8);
  fields.cat = PlainTextLine(facts.category.utf8);
  // The category words come from the cleaned code in fields.cat, not from the raw markup.
  fields.category = std::string(CategoryWords(fields.cat));
  fields.number = PlainTextLine(facts.number.utf8);
  return fields;
}

std::string CheckNameTemplate(std::string_view nameTemplate) {
  // Checked before splitting, because "" splits into one empty part that parses without error.
  if (nameTemplate.empty()) return "the template is empty";
  const std::vector<std::string_view> parts = SplitParts(nameTemplate);
  for (std::string_view part : parts) {
    std::vector<Piece> pieces;
    std::string error;
    if (!ParsePart(part, &pieces, &error)) return error;
  }
  // A trailing '/' leaves an empty last part, which would be the file's stem.
  if (parts.back().empty()) return "the template ends in \"/\": it names no file";
  return std::string();
}

SongName ExpandNameTemplate(std::string_view nameTemplate, const NameFields& fields,
                            std::string_view extension) {
  // Only a trailing ".{ext}" is stripped; {ext} anywhere else expands to the extension.
  constexpr std::string_view kExtensionEnd = ".{ext}";
  if (nameTemplate.size() >= kExtensionEnd.size() &&
      nameTemplate.substr(nameTemplate.size() - kExtensionEnd.size()) == kExtensionEnd) {
    nameTemplate.remove_suffix(kExtensionEnd.size());
  }
  const std::vector<std::string_view> parts = SplitParts(nameTemplate);
  SongName name;
  // Every part but the last one is a folder.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string folder = ExpandPart(parts[i], fields, extension);
    // Blanks and dots alone ("", "..") name no folder: never one above the chosen one.
    if (folder.find_first_not_of(". ") == std::string::npos) continue;
    if (!name.folders.empty()) name.folders += '/';
    // Each folder goes through SafeFileName on its own, so a '/' between folders comes only from
    // the template.
    name.folders += SafeFileName(folder, "");
  }
  // The stem is not yet passed through SafeFileName; VisibleStem and the caller handle it.
  name.stem = ExpandPart(parts.back(), fields, extension);
  return name;
}

std::string VisibleStem(std::string_view stem, const NameFields& fields) {
  const auto visible = [](std::string_view s) {
    while (!s.empty() && (s.front() == '.' || s.front() == ' ')) s.remove_prefix(1);
    return s;
  };
  if (const std::string_view own = visible(stem); !own.empty()) return std::string(own);
  const std::string_view number = visible(fields.number);
  // Example: stem "." with an empty number gives "song".
  return number.empty() ? "song" : std::string(number);
}

}  // namespace lumivo

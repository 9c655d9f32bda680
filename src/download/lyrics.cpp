#include "download/lyrics.h"

#include <cctype>
#include <cstdint>

namespace lumivo {

namespace {

struct NamedReference {
  std::string_view name;
  std::string_view text;
};
// nbsp becomes a plain blank: the file is read in editors, not laid out.
constexpr NamedReference kNamedReferences[] = {
    {"amp", "&"},  {"lt", "<"},    {"gt", ">"},    {"quot", "\""}, {"apos", "'"},
    {"nbsp", " "}, {"copy", "©"}, {"reg", "®"},  {"middot", "·"}, {"hellip", "…"},
    {"ldquo", "“"}, {"rdquo", "”"}, {"lsquo", "‘"}, {"rsquo", "’"}, {"mdash", "—"},
    {"ndash", "–"},
};

void AppendUtf8(std::uint32_t code, std::string* out) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The reference starting at markup[i] ('&'): its text and length, or false.
// Only the next few bytes are searched for the ';', so that a page of lone '&' costs
// linear time.
bool DecodeReference(std::string_view markup, size_t i, std::string* text, size_t* length) {
  constexpr size_t kLongest = 32;  // "&" to ";" of the longest reference we decode
  const size_t semicolon = markup.substr(0, i + kLongest + 1).find(';', i);
  if (semicolon == std::string_view::npos) return false;
  const std::string_view body = markup.substr(i + 1, semicolon - i - 1);
  *length = semicolon - i + 1;
  if (body.size() >= 2 && body[0] == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    std::uint32_t code = 0;
    for (char c : digits) {
      int value = -1;
      if (c >= '0' && c <= '9') value = c - '0';
      if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
      if (value < 0) return false;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
      if (code > 0x10FFFF) code = 0x110000;  // stays out of range, no overflow
    }
    text->clear();
    AppendUtf8(code, text);
    return true;
  }
  for (const NamedReference& reference : kNamedReferences) {
    if (body == reference.name) {
      *text = reference.text;
      return true;
    }
  }
  return false;
}

bool IsLineBreakTag(std::string_view tag) {
  // tag is the text between '<' and '>'.
  std::string name;
  for (char c : tag) {
    if (c == ' ' || c == '/' || c == '\t' || c == '\r' || c == '\n') break;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name == "br";
}

bool IsCollapsible(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

std::string LyricsPlainText(std::string_view markup) {
  std::string out;
  bool pendingBlank = false;  // collapsible white space seen since the last visible text
  bool lineHasText = false;
  size_t pendingBreaks = 0;   // line ends not yet written: none trail the text
  auto emit = [&](std::string_view text) {
    if (!out.empty()) out.append(pendingBreaks, '\n');
    pendingBreaks = 0;
    if (pendingBlank && lineHasText) out += ' ';
    pendingBlank = false;
    out.append(text);
    lineHasText = true;
  };
  // The next '>' at or after the last '<': searched again only when passed, so that
  // many unclosed '<' do not each scan to the end.
  size_t nextClose = 0;
  bool closeSearched = false;
  for (size_t i = 0; i < markup.size();) {
    const char c = markup[i];
    if (c == '<') {
      if (!closeSearched || (nextClose != std::string_view::npos && nextClose < i)) {
        nextClose = markup.find('>', i);
        closeSearched = true;
      }
      const size_t close = nextClose;
      if (close != std::string_view::npos) {
        if (IsLineBreakTag(markup.substr(i + 1, close - i - 1))) {
          if (!out.empty() || lineHasText) ++pendingBreaks;
          pendingBlank = false;
          lineHasText = false;
        }
        i = close + 1;
        continue;
      }
    }
    if (IsCollapsible(c)) {
      pendingBlank = true;
      ++i;
      continue;
    }
    if (c == '&') {
      std::string text;
      size_t length = 0;
      if (DecodeReference(markup, i, &text, &length)) {
        // "&#10;" and its kin are white space to a browser, as the raw characters are;
        // only &nbsp; is a blank that stays.
        if (markup[i + 1] == '#' && text.size() == 1 && IsCollapsible(text[0])) {
          pendingBlank = true;
        } else {
          emit(text);
        }
        i += length;
        continue;
      }
    }
    emit(markup.substr(i, 1));
    ++i;
  }
  return out;
}

std::string PlainTextLine(std::string_view markup) {
  // A decoded &nbsp; is a blank too: every run of blanks and breaks becomes one blank.
  std::string line;
  for (char c : LyricsPlainText(markup)) {
    if (c != '\n' && c != ' ') {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string LyricsFileBytes(std::string_view lines, bool byteOrderMark, std::string_view lineEnd) {
  std::string out = byteOrderMark ? "\xEF\xBB\xBF" : "";
  for (char c : lines) {
    if (c == '\n') {
      out.append(lineEnd);
    } else {
      out += c;
    }
  }
  if (!lines.empty()) out.append(lineEnd);
  return out;
}

}  // namespace lumivo

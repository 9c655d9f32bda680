/*
 * Pulls header values out of raw header text. ResponseHeader walks an answer's lines one by one
 * and compares names without regard to case, while HeaderValue takes what follows the first colon
 * of one line.
 */
#include "http/headers.h"

#include <optional>

#include "text/ascii.h"

namespace lumivo {

namespace {

// The trailing '\r' is cut as well, so CRLF lines match like bare LF lines.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string ResponseHeader(std::string_view headers, std::string_view name) {
  while (!headers.empty()) {
    const size_t end = headers.find('\n');
    const std::string_view line = headers.substr(0, end);
    // With no '\n' left, the rest is the last line and the loop ends after it.
    headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (EqualsIgnoringAsciiCase(Trimmed(line.substr(0, colon)), name)) {
      return std::string(Trimmed(line.substr(colon + 1)));
    }
  }
  return std::string();
}

Text HeaderValue(const Text& line) {
  const int colon = FindText(line, ":", std::nullopt, false);
  if (colon == -1) return Text();
  return TrimBoth(TextRight(line, TextLength(line) - colon));
}

}  // namespace lumivo

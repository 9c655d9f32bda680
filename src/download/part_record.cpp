/*
 * Turns a server's headers and a .part's record into numbers and strings a resume can trust the
 * shape of. ParseByteCount underlies the other parsers, so any malformed count becomes -1.
 */
#include "download/part_record.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "download/batch.h"
#include "http/stream_request.h"

namespace lumivo {

std::int64_t ParseByteCount(std::string_view s) {
  // from_chars would accept a leading '-', so a non-digit first character is refused here: "-5"
  // gives -1.
  if (s.empty() || s.front() < '0' || s.front() > '9') return -1;
  std::int64_t value = -1;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Trailing bytes ("12 ") or an overflow also give -1.
  if (error != std::errc() || end != s.data() + s.size()) return -1;
  return value;
}

ContentRange ParseContentRange(std::string_view value) {
  ContentRange range;
  if (value.substr(0, 6) != "bytes ") return range;
  value.remove_prefix(6);
  const size_t slash = value.find('/');
  if (slash == std::string_view::npos) return range;
  const std::string_view span = value.substr(0, slash);
  range.total = ParseByteCount(value.substr(slash + 1));
  const size_t dash = span.find('-');
  if (dash != std::string_view::npos) range.first = ParseByteCount(span.substr(0, dash));
  return range;
}

namespace {

// A value goes back to the server in an If-Range line and into the record: one with a
// control character (a lone CR would end that line early) is no validator.
bool Sendable(std::string_view value) {
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7F) return false;
  }
  return !value.empty();
}

}  // namespace

std::string ValidatorOf(std::string_view headers) {
  const std::string etag = ResponseHeader(headers, "ETag");
  // A prefix test: a weak "W/" ETag falls through to Last-Modified.
  if (Sendable(etag) && etag.rfind("W/", 0) != 0) return etag;
  const std::string modified = ResponseHeader(headers, "Last-Modified");
  return Sendable(modified) ? modified : std::string();
}

PartRecord ParsePartRecord(std::string_view contents) {
  PartRecord record;
  for (const std::string& line : ParseAddressList(contents)) {
    // A repeated key overwrites the earlier line's value.
    if (line.rfind("address ", 0) == 0) record.address = line.substr(8);
    if (line.rfind("validator ", 0) == 0) record.validator = line.substr(10);
    if (line.rfind("total ", 0) == 0) record.total = ParseByteCount(line.substr(6));
    if (line.rfind("head-room ", 0) == 0) {
      // A malformed count (-1) becomes no room, never a negative offset.
      record.headRoom = std::max<std::int64_t>(0, ParseByteCount(line.substr(10)));
    }
  }
  return record;
}

}  // namespace lumivo

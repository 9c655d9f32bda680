// What a resume reads from a server's answer and from the record beside a .part: both
// come from outside (a hostile server, a file anyone may have edited), so every reader
// has a defined result for any bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivo {

// A count of bytes in plain digits; -1 for anything else (a sign, blanks, an overflow).
std::int64_t ParseByteCount(std::string_view s);

// "bytes 100-199/200" -> first 100, total 200; "bytes */200" -> first -1, total 200;
// -1 for whatever is missing or malformed.
struct ContentRange {
  std::int64_t first = -1;
  std::int64_t total = -1;
};
ContentRange ParseContentRange(std::string_view value);

// What names this version of the file in an answer's raw headers: a strong ETag, else
// Last-Modified (a weak ETag cannot make a range safe: If-Range demands a strong one);
// a value with a control character other than a tab is skipped. Empty: none.
std::string ValidatorOf(std::string_view headers);

// The record that earlier versions kept beside a .part: the address its bytes came from
// and what the server called that version of the file. Read to take such a .part over.
struct PartRecord {
  std::string address;
  std::string validator;    // empty: the .part cannot be continued
  std::int64_t total = -1;  // the whole file's length, -1 when the server did not say
  // Bytes kept free ahead of the file's own in the .part, for its tag; the server's
  // offsets start after them.
  std::int64_t headRoom = 0;
  friend bool operator==(const PartRecord&, const PartRecord&) = default;
};
// Lines "address A", "validator V", "total N", "head-room N" as earlier versions wrote
// them beside a .part; unknown lines are skipped.
PartRecord ParsePartRecord(std::string_view contents);

}  // namespace lumivo

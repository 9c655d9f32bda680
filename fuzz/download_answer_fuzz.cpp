// What a hostile server's answer feeds a resume: header lines read by name, the
// validator, Content-Range, Content-Length and Content-Type. Properties: counts are -1 or
// the digits they were written as; a range is read only after "bytes "; a validator is a
// header's value, never a weak ETag, and holds no control character (it goes back in an
// If-Range line); the type check agrees
// with the type's own words.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "download/file_name.h"
#include "download/part_record.h"
#include "fuzz_check.h"
#include "http/stream_request.h"

using lumivo::fuzz::Require;

namespace {

std::string Lower(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string count = in.ConsumeRandomLengthString(40);
  const std::string range = in.ConsumeRandomLengthString(80);
  const std::string headers = in.ConsumeRemainingBytesAsString();

  const std::int64_t n = lumivo::ParseByteCount(count);
  Require(n >= -1, "a count is -1 or a length");
  if (n >= 0) {
    Require(count.find_first_not_of("0123456789") == std::string::npos, "digits only");
    Require(lumivo::ParseByteCount(std::to_string(n)) == n, "a count reads back");
  }

  const lumivo::ContentRange r = lumivo::ParseContentRange(range);
  Require(r.first >= -1 && r.total >= -1, "range parts are -1 or lengths");
  if (r.first >= 0 || r.total >= 0) Require(range.rfind("bytes ", 0) == 0, "only after \"bytes \"");

  const std::string validator = lumivo::ValidatorOf(headers);
  for (char c : validator) {
    const auto u = static_cast<unsigned char>(c);
    Require((u >= 0x20 || u == '\t') && u != 0x7F, "a validator can go back in a header line");
  }
  if (validator.rfind("W/", 0) == 0) {
    Require(validator == lumivo::ResponseHeader(headers, "Last-Modified"), "never a weak ETag");
  }
  Require(validator.empty() || validator == lumivo::ResponseHeader(headers, "ETag") ||
              validator == lumivo::ResponseHeader(headers, "Last-Modified"),
          "a validator is a header's value");

  const std::string type = lumivo::ResponseHeader(headers, "Content-Type");
  const std::string words = Lower(std::string_view(type).substr(0, type.find(';')));
  Require(lumivo::IsWebPageType(type) ==
              (words.rfind("text/", 0) == 0 || words.find("html") != std::string::npos),
          "a page of text is what its type says");
  return 0;
}

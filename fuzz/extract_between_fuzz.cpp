// ExtractBetween on arbitrary bytes: the value is the text that stands between the first
// left delimiter (from `start`) and the next right one, and nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "text/extract.h"
#include "text/gbk_literal.h"
#include "text/text.h"

using lumivo::Text;
using lumivo::fuzz::Require;
using namespace lumivo::literals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int start = in.ConsumeIntegralInRange<int>(-3, 70);
  const bool ignoreCase = in.ConsumeBool();
  const Text left(in.ConsumeRandomLengthString(12));
  const Text right(in.ConsumeRandomLengthString(12));
  const Text source(in.ConsumeBytesAsString(in.remaining_bytes()));

  const Text value = lumivo::ExtractBetween(source, left, right, start, ignoreCase);
  Require(value.View().find('\0') == std::string::npos, "no zero byte in a text");
  Require(value.Length() <= source.Length(), "value no longer than the source");
  Require(source.View().find(value.View()) != std::string::npos, "value lies in the source");

  // The same value from the primitives, with the quote token read as the design says.
  const Text quote("#引号"_gbk);
  const Text l = lumivo::ReplaceSubtext(left, quote, "\"", std::nullopt, std::nullopt, true);
  const Text r = lumivo::ReplaceSubtext(right, quote, "\"", std::nullopt, std::nullopt, true);
  const int p = lumivo::FindText(source, l, start, ignoreCase);
  if (value.Length() > 0) {
    Require(p != -1, "a value needs the left delimiter");
    const int from = p + l.Length();
    Require(lumivo::TextMid(source, from, value.Length()) == value,
            "value starts right after the left delimiter");
    Require(lumivo::FindText(source, r, from, ignoreCase) == from + value.Length(),
            "value ends at the first right delimiter after it");
  }
  if (r.Length() == 0 || source.Length() == 0) {
    Require(value.Length() == 0, "empty right delimiter or source gives the empty text");
  }
  if (p == -1) Require(value.Length() == 0, "missing left delimiter gives the empty text");

  // Absent operands behave as empty ones.
  Require(lumivo::ExtractBetween(Text(), left, right, start, ignoreCase).Length() == 0,
          "absent source gives the empty text");
  Require(lumivo::ExtractBetween(source, left, Text(), start, ignoreCase).Length() == 0,
          "absent right delimiter gives the empty text");
  return 0;
}

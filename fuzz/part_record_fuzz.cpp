// The record an earlier version left beside a .part, as anyone may have left it (edited,
// cut). Properties: any bytes give a record; its total is -1 or a length and its head
// room not below 0.
#include <cstdint>
#include <string_view>

#include "download/part_record.h"
#include "fuzz_check.h"

using lumivo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const lumivo::PartRecord record =
      lumivo::ParsePartRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  Require(record.total >= -1, "the total is -1 or a length");
  Require(record.headRoom >= 0, "the head room is not below 0");
  return 0;
}

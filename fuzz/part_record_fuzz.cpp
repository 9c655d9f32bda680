// The record beside a .part as anyone may have left it (edited, cut, of another version
// of the program). Properties: any bytes give a record; its total is -1 or a length;
// written out and read again, it is the same record.
#include <cstdint>
#include <string_view>

#include "download/part_record.h"
#include "fuzz_check.h"

using lumivo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const lumivo::PartRecord record =
      lumivo::ParsePartRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  Require(record.total >= -1, "the total is -1 or a length");
  Require(lumivo::ParsePartRecord(lumivo::PartRecordText(record)) == record,
          "a record reads back as written");
  return 0;
}

// The one-pass converter against the two steps through UTF-16, on raw bytes (zero bytes
// included), and Utf8ToGbk against the reference on the text they make.
#include <cstdint>
#include <string>
#include <string_view>

#include "differential.h"
#include "reference/text_reference.h"
#include "text/codepage_portable.h"
#include "text/encoding.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string fast = portable::Utf8ToCodePage936(raw);
  const std::string slow = portable::WideToMultiByte(936, portable::MultiByteToWide(65001, raw));
  fuzz::RequireSame(fast == slow, "Utf8ToCodePage936", {Text(raw)}, fuzz::Show(Text(fast)),
                    fuzz::Show(Text(slow)));
  const Text text(raw);
  const Text gbk = Utf8ToGbk(text);
  const Text want = reference::Utf8ToGbk(text);
  fuzz::RequireSame(fuzz::Same(gbk, want), "Utf8ToGbk", {text}, fuzz::Show(gbk), fuzz::Show(want));
  return 0;
}

// ReplaceMany against the reference: five pairs, any of them absent or empty, with and
// without a count.
#include "differential.h"
#include "reference/text_reference.h"
#include "text/extract.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Adversary in(data, size);
  // Ten texts, taken as five pairs and passed in order; each may come back absent or empty.
  Text p[10];
  for (Text& t : p) t = in.NextText(4);
  const std::optional<int> count = in.Count();
  // Only the start falls back to 0 when absent, while the count stays optional and is passed
  // through as it is.
  const int start = in.Start().value_or(0);
  const bool caseSensitive = in.Flag();
  const Text text = in.Rest();
  const Text fast = ReplaceMany(text, count, start, caseSensitive, p[0], p[1], p[2], p[3], p[4],
                                p[5], p[6], p[7], p[8], p[9]);
  const Text slow = reference::ReplaceMany(text, count, start, caseSensitive, p[0], p[1], p[2],
                                           p[3], p[4], p[5], p[6], p[7], p[8], p[9]);
  // The failure report shows the text and only the first two pairs.
  fuzz::RequireSame(fuzz::Same(fast, slow), "ReplaceMany", {text, p[0], p[1], p[2], p[3]},
                    fuzz::Show(fast), fuzz::Show(slow));
  return 0;
}

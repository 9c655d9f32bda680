// ReplaceSubtext against the reference: any start and count, either case flag, a
// replacement that may be absent.
#include "differential.h"
#include "reference/text_reference.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Adversary in(data, size);
  const Text sought = in.NextText(6);
  const Text replacement = in.NextText(6);
  const std::optional<int> start = in.Start();
  const std::optional<int> count = in.Count();
  const bool caseSensitive = in.Flag();
  const Text text = in.Rest();
  const Text fast = ReplaceSubtext(text, sought, replacement, start, count, caseSensitive);
  const Text slow = reference::ReplaceSubtext(text, sought, replacement, start, count, caseSensitive);
  fuzz::RequireSame(fuzz::Same(fast, slow), "ReplaceSubtext", {text, sought, replacement},
                    fuzz::Show(fast), fuzz::Show(slow));
  return 0;
}

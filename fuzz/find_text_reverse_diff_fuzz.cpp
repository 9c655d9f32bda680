// FindTextReverse against the reference: any start, either case flag.
#include "differential.h"
#include "reference/text_reference.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Adversary in(data, size);
  const Text sought = in.NextText(6);
  const std::optional<int> start = in.Start();
  const bool ignoreCase = in.Flag();
  const Text text = in.Rest();
  // The optional start is passed as it is, so both implementations meet the case with no start as
  // well as starts from -3 to 64.
  const int fast = FindTextReverse(text, sought, start, ignoreCase);
  const int slow = reference::FindTextReverse(text, sought, start, ignoreCase);
  // The results are plain positions compared with ==. On a mismatch both are printed as decimals
  // beside the hex bytes of text and sought.
  fuzz::RequireSame(fast == slow, "FindTextReverse", {text, sought}, std::to_string(fast),
                    std::to_string(slow));
  return 0;
}

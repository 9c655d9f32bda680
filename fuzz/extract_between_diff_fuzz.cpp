// ExtractBetween against the reference: delimiters with and without "#引号", any start,
// either case flag.
#include "differential.h"
#include "reference/text_reference.h"
#include "text/extract.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Adversary in(data, size);
  const Text left = in.NextText(6);
  const Text right = in.NextText(6);
  const std::optional<int> start = in.Start();
  const bool ignoreCase = in.Flag();
  const Text source = in.Rest();
  // An absent start becomes 0 before either call, so both sides get the same int. Start() can also
  // give -3 to 64, so negative and past-the-end starts are tried.
  const int s = start.value_or(0);
  const Text fast = ExtractBetween(source, left, right, s, ignoreCase);
  const Text slow = reference::ExtractBetween(source, left, right, s, ignoreCase);
  // Same also compares absence, so an absent result against an empty one counts as a mismatch. On
  // a mismatch the operands and both results are printed as hex bytes before the abort.
  fuzz::RequireSame(fuzz::Same(fast, slow), "ExtractBetween", {source, left, right},
                    fuzz::Show(fast), fuzz::Show(slow));
  return 0;
}

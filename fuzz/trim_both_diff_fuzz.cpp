// TrimBoth against the reference.
#include "differential.h"
#include "reference/text_reference.h"

using namespace lumivo;

// The whole input is the text; the fast and reference trims must give the same result, and a
// failure shows the input and both results.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Adversary in(data, size);
  const Text text = in.Rest();
  const Text fast = TrimBoth(text);
  const Text slow = reference::TrimBoth(text);
  fuzz::RequireSame(fuzz::Same(fast, slow), "TrimBoth", {text}, fuzz::Show(fast), fuzz::Show(slow));
  return 0;
}

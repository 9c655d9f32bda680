// SplitText against the reference, piece by piece, absent pieces included.
#include "differential.h"
#include "reference/text_reference.h"

using namespace lumivo;

namespace {

// Shows each piece followed by a blank, so that failing runs print both lists side by side.
std::string Pieces(const TextArray& a) {
  std::string s;
  for (const Text& t : a.Elements()) s += fuzz::Show(t) + " ";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Adversary in(data, size);
  const Text separator = in.NextText(5);
  const Text text = in.Rest();
  const TextArray fast = SplitText(text, separator);
  const TextArray slow = reference::SplitText(text, separator);
  // Sizes are compared first so the loop indexes only within both arrays; it stops at the first
  // piece that differs.
  bool same = fast.Elements().size() == slow.Elements().size();
  for (std::size_t i = 0; same && i < fast.Elements().size(); ++i) {
    same = fuzz::Same(fast.Elements()[i], slow.Elements()[i]);
  }
  fuzz::RequireSame(same, "SplitText", {text, separator}, Pieces(fast), Pieces(slow));
  return 0;
}

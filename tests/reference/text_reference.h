// The straightforward text primitives, one character at a time, and the converter through
// its UTF-16 intermediate: what the product computed before its fast paths. The tests and
// fuzzers compare the product with these byte for byte.
#pragma once

#include <optional>

#include "text/text.h"

namespace lumivo::reference {

int FindText(const Text& text, const Text& sought, std::optional<int> start, bool ignoreCase);
int FindTextReverse(const Text& text, const Text& sought, std::optional<int> start,
                    bool ignoreCase);
Text TrimBoth(const Text& text);
Text ReplaceSubtext(const Text& text, const Text& sought, const Text& replacement,
                    std::optional<int> start, std::optional<int> count, bool caseSensitive);
TextArray SplitText(const Text& text, const Text& separator);

Text ExtractBetween(const Text& source, const Text& left, const Text& right, int start,
                    bool ignoreCase);
Text ReplaceMany(const Text& text, std::optional<int> count, int start, bool caseSensitive,
                 const Text& sought1, const Text& replacement1, const Text& sought2,
                 const Text& replacement2, const Text& sought3, const Text& replacement3,
                 const Text& sought4, const Text& replacement4, const Text& sought5,
                 const Text& replacement5);

// UTF-8 to UTF-16 units and the units to code page 936, by the project's portable
// converter: the same on every system.
Text Utf8ToGbk(const Text& text);

}  // namespace lumivo::reference

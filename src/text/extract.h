// The helpers through which every fact is read from a page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace lumivo {

// Returns the bytes between the first `left` at or after `start` and the next `right`
// after it; empty when either is missing. "#引号" in a delimiter stands for a double
// quote. Example: ExtractBetween("a=\"x\";", "a=#引号", "#引号", 0, false) == "x".
Text ExtractBetween(const Text& source, const Text& left, const Text& right, int start,
                    bool ignoreCase);

// Applies the five (sought, replacement) pairs in order, each to the result of the one
// before, from byte `start` (0 means 1); `count` limits each pair on its own.
Text ReplaceMany(const Text& text, std::optional<int> count, int start, bool caseSensitive,
                 const Text& sought1, const Text& replacement1, const Text& sought2 = Text(),
                 const Text& replacement2 = Text(), const Text& sought3 = Text(),
                 const Text& replacement3 = Text(), const Text& sought4 = Text(),
                 const Text& replacement4 = Text(), const Text& sought5 = Text(),
                 const Text& replacement5 = Text());

// ExtractBetween's cut (start 0, exact case) on UTF-8 bytes, where a plain byte search
// finds whole characters only; the GBK search would step over them in pairs. "#引号"
// (in UTF-8) stands for a double quote here too.
// Example: ExtractBetweenUtf8("n=\"사랑\";", "n=\"", "\";") == "사랑".
std::string ExtractBetweenUtf8(std::string_view source, std::string_view left,
                               std::string_view right);

// Every `sought` (ASCII; its letters in any case) replaced by `replacement`, left to
// right, on UTF-8 bytes.
std::string ReplaceAsciiIgnoringCaseUtf8(std::string_view text, std::string_view sought,
                                         std::string_view replacement);

}  // namespace lumivo

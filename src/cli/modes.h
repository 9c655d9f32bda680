// The values of --mode, one table for analyze and download: each names the box that is
// checked for the analysis, "none" no box at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyze.h"

namespace lumivo::cli {

struct ModeName {
  const char* name;
  std::optional<ModeBox> box;  // none: no box checked
};
inline constexpr ModeName kModeNames[] = {
    {"auto", ModeBox::kAuto},
    {"original", ModeBox::kOriginal},
    {"cover", ModeBox::kCover},
    {"accompaniment", ModeBox::kAccompaniment},
    {"none", std::nullopt},
};

// The box of a --mode value; kAuto for a name the table lacks (CLI11 refuses those).
std::optional<ModeBox> BoxOfMode(std::string_view mode);
// The names --mode accepts, in the table's order; "none" only `withNone`.
std::vector<std::string> ModeNames(bool withNone);

}  // namespace lumivo::cli

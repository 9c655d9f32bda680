/*
 * Looks up --mode names in kModeNames: BoxOfMode maps one name to its box, and ModeNames lists the
 * accepted names in table order.
 */
#include "cli/modes.h"

namespace lumivo::cli {

std::optional<ModeBox> BoxOfMode(std::string_view mode) {
  for (const ModeName& entry : kModeNames) {
    if (mode == entry.name) return entry.box;
  }
  return ModeBox::kAuto;
}

std::vector<std::string> ModeNames(bool withNone) {
  std::vector<std::string> names;
  for (const ModeName& entry : kModeNames) {
    if (entry.box || withNone) names.emplace_back(entry.name);
  }
  return names;
}

}  // namespace lumivo::cli

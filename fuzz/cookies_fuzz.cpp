// MergeCookies and CookieName on arbitrary cookie texts: the merged store holds each
// entry the server set (but deleted ones) and otherwise only what was sent, once each.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "http/cookies.h"
#include "text/text.h"

using lumivo::Text;
using lumivo::fuzz::Require;

namespace {

std::vector<std::string> Pieces(const Text& text, const Text& separator) {
  std::vector<std::string> pieces;
  const lumivo::TextArray split = lumivo::SplitText(text, separator);
  for (int i = 1; i <= lumivo::TextArraySize(split); ++i) {
    pieces.push_back(lumivo::TextArrayAt(split, i).Str());
  }
  return pieces;
}

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Text sent(in.ConsumeRandomLengthString(200));
  Text set(in.ConsumeBytesAsString(in.remaining_bytes()));
  const Text sentBefore = sent;

  const Text result = lumivo::MergeCookies(&sent, &set);
  Require(result == sent, "the result is the new cookie text");
  Require(set == lumivo::RemoveAllSpaces(set), "the server's cookies come back without blanks");

  // Splitting steps over double-byte characters, so a lone lead byte before a ";" takes
  // it along (the byte rule of the text model); the entries are then no longer the
  // pieces a reader would cut. The properties below are those of plain ASCII cookies.
  const Text name = lumivo::CookieName(set);
  Require(name.Length() <= set.Length(), "a name no longer than its entry");
  if (!IsAscii(sentBefore.View()) || !IsAscii(set.View())) return 0;

  const std::vector<std::string> offered = Pieces(set, ";");
  const std::vector<std::string> kept = Pieces(lumivo::RemoveAllSpaces(sentBefore), ";");
  const std::vector<std::string> merged = Pieces(result, "; ");
  std::vector<std::string> seen;
  for (const std::string& entry : merged) {
    Require(!Contains(seen, entry), "each entry once");
    seen.push_back(entry);
    if (entry.empty()) continue;
    Require(!entry.ends_with("=deleted"), "deleted entries are gone");
    Require(Contains(offered, entry) || Contains(kept, entry), "every entry was set or sent");
  }
  for (const std::string& entry : offered) {
    if (entry.empty() || entry.ends_with("=deleted")) continue;
    Require(Contains(merged, entry), "every entry the server set is kept");
  }
  return 0;
}

// Character-aware search over GBK bytes at the speed of plain byte search. A byte below
// 0x80 never begins a pair, so the offset after it always begins a character: candidates
// come from memchr on the sought text's rarest byte (or memmem), and a candidate counts
// only when the bytes between it and the nearest such byte, or a known character start,
// are an even number of lead bytes. Each byte is looked at a bounded number of times, so
// every search is linear in its text.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumivo::search {

inline constexpr std::size_t kNone = std::string_view::npos;

inline bool IsLead(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Whether offset `at` begins a character when characters are counted from `start`, which
// begins one (start <= at <= s.size()).
bool BeginsCharacter(std::string_view s, std::size_t start, std::size_t at);

// Occurrences of a non-empty `sought` in `text`, exactly or ignoring the case of ASCII
// letters in every byte of the span. Both views must outlive the finder.
class Finder {
 public:
  Finder(std::string_view text, std::string_view sought, bool ignoreCase);

  // The first occurrence at or after `from` that begins a character, characters counted
  // from `from`; kNone when there is none. Calls may come in any order, but are cheapest
  // with `from` rising.
  std::size_t Next(std::size_t from);

 private:
  struct Cached {
    std::size_t from = 0;
    std::size_t at = 0;
    bool valid = false;
  };
  std::size_t Candidate(std::size_t from);
  std::size_t NextAnchor(std::size_t from);
  std::size_t NextByte(unsigned char byte, std::size_t from, Cached* cache) const;
  bool FoldedMatchAt(std::size_t at) const;

  std::string_view text_;
  std::string_view sought_;
  bool folded_ = false;  // case ignored and the sought text has a letter
  // Candidates come from memchr on the sought text's rarest byte (both cases of a
  // letter when case is ignored), or, for an exact search whose anchor proved common,
  // from memmem.
  bool wholeSearch_ = false;
  std::size_t misses_ = 0;
  std::size_t firstFrom_ = kNone;
  std::size_t anchor_ = 0;
  unsigned char anchorSmall_ = 0;
  unsigned char anchorCapital_ = 0;
  Cached small_;
  Cached capital_;
};

// FindText on views: `b` is the offset at which the scan begins (0 or more).
int FindFrom(std::string_view text, std::string_view sought, std::size_t b, bool ignoreCase);

}  // namespace lumivo::search

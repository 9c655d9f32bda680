#include "text/search.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/byte_search.h"

namespace lumivo::search {
namespace {

constexpr std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> a{};
  for (unsigned c = 0; c < 256; ++c) a[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  return a;
}();

bool IsLetter(unsigned char c) { return kFold[c] >= 'a' && kFold[c] <= 'z'; }

// How often a byte (both cases of a letter) turns up in markup and GBK text, roughly:
// the anchor of a case-blind search is the sought text's rarest byte.
unsigned Commonness(unsigned char c) {
  static constexpr std::string_view kLettersByFrequency = "etaoinsrhldcumfpgwybvkxjqz";
  if (IsLetter(c)) return 240 - 6 * static_cast<unsigned>(kLettersByFrequency.find(kFold[c]));
  if (c == ' ') return 255;
  if (std::string_view("<>\"=/").find(static_cast<char>(c)) != std::string_view::npos) return 200;
  if (c == '\r' || c == '\n' || c == '\t') return 180;
  if (c >= '0' && c <= '9') return 150;
  if (std::string_view(".:;,-_'").find(static_cast<char>(c)) != std::string_view::npos) return 140;
  if (c >= 0x80) return 120;  // spread over many values in Chinese text
  if (c < 0x20) return 10;
  return 90;
}

}  // namespace

bool BeginsCharacter(std::string_view s, std::size_t start, std::size_t at) {
  // Back from `at` over lead bytes, eight at a time while all eight are.
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t j = at;
  while (j - start >= 8) {
    std::uint64_t v;
    std::memcpy(&v, s.data() + j - 8, 8);
    if ((v & kHigh) != kHigh) break;
    j -= 8;
  }
  while (j > start && IsLead(s[j - 1])) --j;
  return ((at - j) & 1) == 0;
}

Finder::Finder(std::string_view text, std::string_view sought, bool ignoreCase)
    : text_(text), sought_(sought) {
  unsigned best = ~0u;
  for (std::size_t i = 0; i < sought.size(); ++i) {
    const auto c = static_cast<unsigned char>(sought[i]);
    if (ignoreCase && IsLetter(c)) folded_ = true;
    if (Commonness(c) < best) {
      best = Commonness(c);
      anchor_ = i;
    }
  }
  const auto a = static_cast<unsigned char>(sought[anchor_]);
  anchorSmall_ = folded_ ? kFold[a] : a;
  anchorCapital_ = folded_ && IsLetter(a) ? static_cast<unsigned char>(kFold[a] - 0x20) : anchorSmall_;
}

std::size_t Finder::Next(std::size_t from) {
  if (firstFrom_ == kNone) firstFrom_ = from;
  std::size_t start = from;  // a known character start, never past a candidate
  for (std::size_t pos = from;;) {
    const std::size_t c = Candidate(pos);
    if (c == kNone) return kNone;
    if (BeginsCharacter(text_, start, c)) return c;
    start = pos = c + 1;  // c is the second byte of a pair: c + 1 begins a character
  }
}

std::size_t Finder::Candidate(std::size_t from) {
  const std::size_t size = sought_.size();
  if (from > text_.size() || text_.size() - from < size) return kNone;
  if (wholeSearch_) return FindBytes(text_, sought_, from);
  const std::size_t last = text_.size() - size;  // the last offset an occurrence can have
  for (;;) {
    const std::size_t k = NextAnchor(from + anchor_);
    if (k == kNone || k - anchor_ > last) return kNone;
    const std::size_t c = k - anchor_;
    if (folded_ ? FoldedMatchAt(c) : text_.compare(c, size, sought_) == 0) return c;
    // An anchor that turns up often without the rest is no help: an exact search then
    // leaves the work to memmem for good.
    if (!folded_ && ++misses_ > 16 && misses_ * 16 > c - firstFrom_) {
      wholeSearch_ = true;
      return FindBytes(text_, sought_, c + 1);
    }
    from = c + 1;
  }
}

std::size_t Finder::NextAnchor(std::size_t from) {
  const std::size_t a = NextByte(anchorSmall_, from, &small_);
  if (anchorCapital_ == anchorSmall_) return a;
  const std::size_t b = NextByte(anchorCapital_, from, &capital_);
  return a < b ? a : b;
}

// memchr, remembering its answer: a later question from further on is answered without
// scanning again while the remembered byte still lies ahead, so two bytes are searched
// in one pass each.
std::size_t Finder::NextByte(unsigned char byte, std::size_t from, Cached* cache) const {
  if (cache->valid && cache->from <= from && cache->at >= from) return cache->at;
  std::size_t at = kNone;
  if (from < text_.size()) {
    const void* hit = std::memchr(text_.data() + from, byte, text_.size() - from);
    if (hit != nullptr) at = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
  }
  *cache = Cached{from, at, true};
  return at;
}

bool Finder::FoldedMatchAt(std::size_t at) const {
  const auto* t = reinterpret_cast<const unsigned char*>(text_.data() + at);
  const auto* w = reinterpret_cast<const unsigned char*>(sought_.data());
  for (std::size_t i = 0; i < sought_.size(); ++i) {
    if (kFold[t[i]] != kFold[w[i]]) return false;
  }
  return true;
}

int FindFrom(std::string_view text, std::string_view sought, std::size_t b, bool ignoreCase) {
  if (sought.empty()) return b < text.size() ? 1 : -1;
  if (b > text.size() || text.size() - b < sought.size()) return -1;
  const std::size_t c = Finder(text, sought, ignoreCase).Next(b);
  return c == kNone ? -1 : static_cast<int>(c + 1);
}

}  // namespace lumivo::search

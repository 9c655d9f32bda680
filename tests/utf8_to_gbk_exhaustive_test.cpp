// The one-pass converter against the two steps through UTF-16 (the reference), over every
// BMP character and every UTF-8 sequence of up to three bytes, every four-byte sequence
// with an F0..F4 lead and two continuation bytes, malformed ones and ones cut off by the
// end of the input included. Sequences are converted in batches of 256, once with an
// ASCII byte after each and once run together; a batch that differs is taken apart to
// name the sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "reference/text_reference.h"
#include "text/codepage_portable.h"
#include "text/encoding.h"

namespace lumivo {
namespace {

std::string Hex(std::string_view bytes) {
  std::string s;
  for (unsigned char b : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X ", b);
    s += buf;
  }
  return s;
}

// The reference on bytes that may hold zeros: the converter's own halves, chained.
std::string TwoSteps(std::string_view utf8) {
  return portable::WideToMultiByte(936, portable::MultiByteToWide(65001, utf8));
}

class Tally {
 public:
  void Check(std::string_view in) {
    ++checked_;
    const std::string fast = portable::Utf8ToCodePage936(in);
    const std::string slow = TwoSteps(in);
    if (fast == slow) return;
    if (++failed_ <= 8) examples_ += "\n  " + Hex(in) + "-> " + Hex(fast) + "want " + Hex(slow);
  }
  ::testing::AssertionResult Result() const {
    if (failed_ == 0) return ::testing::AssertionSuccess() << checked_ << " inputs agree";
    return ::testing::AssertionFailure() << failed_ << " of " << checked_ << " differ:" << examples_;
  }

 private:
  long checked_ = 0;
  long failed_ = 0;
  std::string examples_;
};

// Checks the 256 sequences `prefix` + each byte, joined by `between`; when the batch
// differs, each sequence alone, so that the report names it.
void CheckBatch(Tally* t, std::string_view prefix, std::string_view between) {
  std::string batch;
  for (unsigned last = 0; last < 0x100; ++last) {
    batch += prefix;
    batch += static_cast<char>(last);
    batch += between;
  }
  if (portable::Utf8ToCodePage936(batch) == TwoSteps(batch)) {
    t->Check(std::string_view());  // counted as one agreeing input
    return;
  }
  for (unsigned last = 0; last < 0x100; ++last) {
    std::string one(prefix);
    one += static_cast<char>(last);
    one += between;
    t->Check(one);
  }
  t->Check(batch);
}

std::string Utf8Of(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(Utf8ToGbkExhaustive, EveryBmpCharacterAloneAndInOneText) {
  Tally t;
  std::string all;
  for (std::uint32_t cp = 1; cp < 0x10000; ++cp) {
    const std::string utf8 = Utf8Of(cp);  // surrogates come out malformed, as they should
    t.Check(utf8);
    all += utf8;
  }
  t.Check(all);
  EXPECT_TRUE(t.Result());
  // And through the product's entry point, whatever converter it uses on this system.
  const Text text(all);
  EXPECT_EQ(Utf8ToGbk(text).Str(), reference::Utf8ToGbk(text).Str());
}

TEST(Utf8ToGbkExhaustive, EverySequenceOfUpToThreeBytes) {
  Tally t;
  for (unsigned a = 0; a < 0x100; ++a) {
    const char first = static_cast<char>(a);
    CheckBatch(&t, std::string_view(), std::string_view(&first, 1));  // every pair
    t.Check(std::string_view(&first, 1));                              // alone: cut by the end
    for (unsigned b = 0; b < 0x100; ++b) {
      const char pair[2] = {first, static_cast<char>(b)};
      t.Check(std::string_view(pair, 2));
      if (a < 0x80) continue;  // after ASCII the third byte starts afresh: covered above
      CheckBatch(&t, std::string_view(pair, 2), "A");
      // Run together, a sequence is followed by the next one's lead: where that matters,
      // after the leads of three- and four-byte sequences.
      if (a >= 0xE0 && a <= 0xF4) CheckBatch(&t, std::string_view(pair, 2), std::string_view());
    }
  }
  EXPECT_TRUE(t.Result());
}

TEST(Utf8ToGbkExhaustive, FourByteSequencesAndCutOffEnds) {
  Tally t;
  for (unsigned a = 0xF0; a <= 0xF4; ++a) {
    for (unsigned b = 0; b < 0x100; ++b) {
      for (unsigned c = 0; c < 0x100; ++c) {
        const char three[3] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        t.Check(std::string_view(three, 3));  // the end of the input cuts it
        if (b < 0x80 || b > 0xBF || c < 0x80 || c > 0xBF) continue;
        CheckBatch(&t, std::string_view(three, 3), "\xE4\xB8\xAD");
      }
    }
  }
  EXPECT_TRUE(t.Result());
}

TEST(Utf8ToGbkExhaustive, DrawnPagesWithLongAsciiRuns) {
  // ASCII runs of every length around the sixteen-byte steps, Chinese, and broken bytes.
  std::mt19937 random(936);
  auto between = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  Tally t;
  for (int i = 0; i < 3000; ++i) {
    std::string page;
    const int pieces = between(1, 30);
    for (int k = 0; k < pieces; ++k) {
      switch (between(0, 4)) {
        case 0: page.append(between(1, 40), static_cast<char>('a' + between(0, 25))); break;
        case 1: page += Utf8Of(static_cast<std::uint32_t>(between(0x4E00, 0x9FA5))); break;
        case 2: page += Utf8Of(static_cast<std::uint32_t>(between(0x80, 0xFFFF))); break;
        case 3: page += static_cast<char>(between(0x80, 0xFF)); break;
        default: page += "\xF0\x9F\x98\x80"; break;
      }
    }
    t.Check(page);
    // The cut-off end of a page, as a transfer that stopped midway leaves it.
    t.Check(std::string_view(page).substr(0, page.size() - 1));
  }
  EXPECT_TRUE(t.Result());
}

}  // namespace
}  // namespace lumivo

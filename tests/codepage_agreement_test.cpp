// The portable converter (what Linux uses) against Windows' own MultiByteToWideChar and
// WideCharToMultiByte, run side by side in one Windows program: every BMP unit, a sample
// of the other planes, every UTF-8 sequence of up to three bytes, every code page 936
// byte pair, and malformed input.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "text/codepage_portable.h"

namespace {

namespace portable = lumivo::portable;

// The system's conversion of `bytes` followed by `zeros` zero bytes, which are dropped
// again. The program converts a text with its terminator (one zero byte); see
// WineSwallowsLastByte for why the comparisons use more.
std::u16string SystemToWide(unsigned codePage, std::string_view bytes, int zeros = 3) {
  std::string z(bytes);
  z.append(zeros, '\0');
  const int size = static_cast<int>(z.size());
  const int n = ::MultiByteToWideChar(codePage, 0, z.data(), size, nullptr, 0);
  std::u16string out(n > 0 ? n : 0, u'\0');
  if (n > 0) {
    ::MultiByteToWideChar(codePage, 0, z.data(), size, reinterpret_cast<wchar_t*>(out.data()), n);
  }
  for (int i = 0; i < zeros && !out.empty() && out.back() == u'\0'; ++i) out.pop_back();
  return out;
}

std::string SystemToMultiByte(unsigned codePage, std::u16string_view units) {
  if (units.empty()) return std::string();
  const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
  const int size = static_cast<int>(units.size());
  const int n = ::WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) ::WideCharToMultiByte(codePage, 0, wide, size, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Hex(std::string_view bytes) {
  std::string s;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    s += buf;
  }
  return s;
}

std::string Hex(std::u16string_view units) {
  std::string s;
  char buf[6];
  for (char16_t u : units) {
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
    s += buf;
  }
  return s;
}

// Counts disagreements and keeps the first few for the failure message.
class Tally {
 public:
  template <typename In, typename Out>
  void Check(const In& in, const Out& ours, const Out& system) {
    ++checked_;
    if (ours == system) return;
    if (++failed_ <= 10) {
      examples_ += "\n  in " + Hex(in) + "-> ours " + Hex(ours) + "| Windows " + Hex(system);
    }
  }
  long checked() const { return checked_; }
  long failed() const { return failed_; }
  const std::string& examples() const { return examples_; }

 private:
  long checked_ = 0;
  long failed_ = 0;
  std::string examples_;
};

::testing::AssertionResult Agrees(const Tally& t) {
  if (t.failed() == 0) return ::testing::AssertionSuccess() << t.checked() << " agree";
  return ::testing::AssertionFailure() << t.failed() << " of " << t.checked() << " differ:"
                                       << t.examples();
}

std::string Utf8Of(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::u16string Utf16Of(std::uint32_t cp) {
  if (cp < 0x10000) return std::u16string(1, static_cast<char16_t>(cp));
  cp -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
}

bool IsSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

TEST(CodePageAgreement, RunsInCodePage936) {
  // The program's ANSI code page (0) is 936 only under a Chinese locale.
  EXPECT_EQ(::GetACP(), 936u);
}

TEST(CodePageAgreement, EveryBmpUnitAlone) {
  Tally to936, toUtf8, fromUtf8, back936;
  for (std::uint32_t u = 1; u < 0x10000; ++u) {
    const std::u16string unit(1, static_cast<char16_t>(u));
    const std::string gbk = portable::WideToMultiByte(936, unit);
    to936.Check(unit, gbk, SystemToMultiByte(936, unit));
    // Lone surrogates included: both sides write them as U+FFFD.
    toUtf8.Check(unit, portable::WideToMultiByte(65001, unit), SystemToMultiByte(65001, unit));
    if (!IsSurrogate(u)) {
      const std::string utf8 = Utf8Of(u);
      fromUtf8.Check(utf8, portable::MultiByteToWide(65001, utf8), SystemToWide(65001, utf8));
    }
    back936.Check(gbk, portable::MultiByteToWide(936, gbk), SystemToWide(936, gbk));
  }
  EXPECT_TRUE(Agrees(to936));
  EXPECT_TRUE(Agrees(toUtf8));
  EXPECT_TRUE(Agrees(fromUtf8));
  EXPECT_TRUE(Agrees(back936));
  EXPECT_EQ(to936.checked(), 0xFFFF);
}

TEST(CodePageAgreement, AllBmpScalarsInOneString) {
  std::u16string all;
  std::string utf8;
  for (std::uint32_t u = 1; u < 0x10000; ++u) {
    if (IsSurrogate(u)) continue;
    all += static_cast<char16_t>(u);
    utf8 += Utf8Of(u);
  }
  Tally t;
  t.Check(utf8, portable::MultiByteToWide(65001, utf8), SystemToWide(65001, utf8));
  const std::string gbk = portable::WideToMultiByte(936, all);
  t.Check(all, gbk, SystemToMultiByte(936, all));
  t.Check(all, portable::WideToMultiByte(0, all), SystemToMultiByte(CP_ACP, all));
  t.Check(all, portable::WideToMultiByte(65001, all), SystemToMultiByte(65001, all));
  t.Check(gbk, portable::MultiByteToWide(936, gbk), SystemToWide(936, gbk));
  t.Check(utf8, portable::Utf8ToCodePage936(utf8), SystemToMultiByte(936, SystemToWide(65001, utf8)));
  EXPECT_TRUE(Agrees(t));
  EXPECT_EQ(portable::MultiByteToWide(65001, utf8), all);
}

TEST(CodePageAgreement, OtherPlanesSample) {
  std::vector<std::uint32_t> sample = {0x10000, 0x1F600, 0x20000, 0x2A6D6, 0xE0001, 0xFFFFD, 0x10FFFF};
  for (std::uint32_t cp = 0x10000; cp <= 0x10FFFF; cp += 0x3FF) sample.push_back(cp);
  Tally t;
  std::u16string joined;
  for (std::uint32_t cp : sample) {
    const std::string utf8 = Utf8Of(cp);
    const std::u16string wide = Utf16Of(cp);
    joined += wide;
    t.Check(utf8, portable::MultiByteToWide(65001, utf8), SystemToWide(65001, utf8));
    t.Check(wide, portable::WideToMultiByte(936, wide), SystemToMultiByte(936, wide));
    t.Check(wide, portable::WideToMultiByte(65001, wide), SystemToMultiByte(65001, wide));
  }
  t.Check(joined, portable::WideToMultiByte(936, joined), SystemToMultiByte(936, joined));
  EXPECT_TRUE(Agrees(t));
  // No GBK form: a pair is two units, each written as the default character.
  EXPECT_EQ(portable::WideToMultiByte(936, Utf16Of(0x1F600)), "??");
}

TEST(CodePageAgreement, LoneAndMisorderedSurrogates) {
  const std::u16string cases[] = {
      {0xD800}, {0xDC00}, {0xD800, u'A'}, {u'A', 0xDFFF}, {0xDC00, 0xD800},
      {0xD800, 0xD800, 0xDC00}, {0xD83D, 0xDE00, 0xDE00}, {0xDBFF, 0xDFFF, 0xD800},
  };
  Tally t;
  for (const std::u16string& c : cases) {
    t.Check(c, portable::WideToMultiByte(936, c), SystemToMultiByte(936, c));
    t.Check(c, portable::WideToMultiByte(65001, c), SystemToMultiByte(65001, c));
  }
  EXPECT_TRUE(Agrees(t));
}

TEST(CodePageAgreement, MalformedUtf8Table) {
  struct Case {
    const char* name;
    std::string_view bytes;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"lone continuation", "\x80"sv},
      {"continuations", "\x80\xBF\x80"sv},
      {"overlong NUL", "\xC0\x80"sv},
      {"overlong slash", "\xC0\xAF"sv},
      {"overlong 3-byte", "\xE0\x80\xAF"sv},
      {"overlong 3-byte max", "\xE0\x9F\xBF"sv},
      {"overlong 4-byte", "\xF0\x80\x80\xAF"sv},
      {"overlong 4-byte max", "\xF0\x8F\xBF\xBF"sv},
      {"encoded high surrogate", "\xED\xA0\x80"sv},
      {"encoded low surrogate", "\xED\xBF\xBF"sv},
      {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80"sv},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"sv},
      {"F5 lead", "\xF5\x80\x80\x80"sv},
      {"5-byte form", "\xF8\x88\x80\x80\x80"sv},
      {"6-byte form", "\xFC\x84\x80\x80\x80\x80"sv},
      {"FE FF", "\xFE\xFF"sv},
      {"2-byte cut", "\xC3"sv},
      {"3-byte cut after 1", "\xE4"sv},
      {"3-byte cut after 2", "\xE4\xB8"sv},
      {"4-byte cut after 3", "\xF0\x9F\x98"sv},
      {"cut then ASCII", "\xE4\xB8" "A"sv},
      {"cut then lead", "\xE4\xB8\xE4\xB8\xAD"sv},
      {"4-byte cut then ASCII", "\xF0\x9F" "AB"sv},
      {"3-byte lead then ASCII at end", "\xE0" "A"sv},
      {"valid around bad", "a\xE4\xB8\xAD\xFF\xE6\x96\x87z"sv},
      {"noncharacters", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90"sv},
      {"BOM", "\xEF\xBB\xBF" "A"sv},
      {"NUL inside", "A\0\xE4\xB8\xAD"sv},
  };
  Tally t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string ours = portable::MultiByteToWide(65001, c.bytes);
    t.Check(c.bytes, ours, SystemToWide(65001, c.bytes));
    // And on to GBK, as Utf8ToGbk goes.
    t.Check(ours, portable::WideToMultiByte(936, ours), SystemToMultiByte(936, ours));
  }
  EXPECT_TRUE(Agrees(t));
}

// Wine takes a lead byte that needs more bytes than are left, terminator included, as a
// sequence cut short and swallows everything after it. With one terminator that loses a
// character only after a final F0..F4 ("F0 41" gives U+FFFD alone, the "A" lost). We
// keep that byte, as Wine itself does when more zero bytes follow; the comparisons
// therefore pad with three, and this predicate names the inputs where one is not enough.
bool WineSwallowsLastByte(std::string_view s) {
  if (s.size() < 2) return false;
  const auto lead = static_cast<unsigned char>(s[s.size() - 2]);
  const auto last = static_cast<unsigned char>(s.back());
  return lead >= 0xF0 && lead <= 0xF4 && (last < 0x80 || last > 0xBF);
}

TEST(CodePageAgreement, EveryUtf8SequenceUpToThreeBytes) {
  Tally t, toGbk;
  long swallowed = 0, unexplained = 0;
  // Also with the one terminator of the program's call: differs only where Wine swallows.
  auto check = [&](std::string_view s) {
    const std::u16string ours = portable::MultiByteToWide(65001, s);
    t.Check(s, ours, SystemToWide(65001, s));
    // The one-pass converter against the system's two steps.
    toGbk.Check(s, portable::Utf8ToCodePage936(s), SystemToMultiByte(936, SystemToWide(65001, s)));
    if (ours != SystemToWide(65001, s, 1)) (WineSwallowsLastByte(s) ? swallowed : unexplained)++;
  };
  char buf[3];
  for (unsigned a = 0; a < 0x100; ++a) {
    buf[0] = static_cast<char>(a);
    check(std::string_view(buf, 1));
    for (unsigned b = 0; b < 0x100; ++b) {
      buf[1] = static_cast<char>(b);
      check(std::string_view(buf, 2));
      // A third byte is read with the first two only after a lead byte.
      if (a < 0xC0) continue;
      for (unsigned c = 0; c < 0x100; ++c) {
        buf[2] = static_cast<char>(c);
        check(std::string_view(buf, 3));
      }
    }
  }
  EXPECT_TRUE(Agrees(t));
  EXPECT_TRUE(Agrees(toGbk));
  EXPECT_EQ(unexplained, 0);
  std::printf("UTF-8 sequences compared: %ld; Wine with one terminator swallows a byte in %ld\n",
              t.checked(), swallowed);
}

TEST(CodePageAgreement, FourAndFiveByteSequencesFromByteClasses) {
  // One byte of each class that the decoder tells apart.
  const unsigned char classes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                   0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4,
                                   0xF5, 0xF8, 0xFF};
  Tally t;
  char buf[5];
  for (unsigned char a : classes) {
    for (unsigned char b : classes) {
      for (unsigned char c : classes) {
        for (unsigned char d : classes) {
          buf[0] = a, buf[1] = b, buf[2] = c, buf[3] = d;
          const std::string_view four(buf, 4);
          t.Check(four, portable::MultiByteToWide(65001, four), SystemToWide(65001, four));
          if (a < 0xF0) continue;
          for (unsigned char e : {0x41, 0x80, 0xBF, 0xE4}) {
            buf[4] = static_cast<char>(e);
            const std::string_view five(buf, 5);
            t.Check(five, portable::MultiByteToWide(65001, five), SystemToWide(65001, five));
          }
        }
      }
    }
  }
  EXPECT_TRUE(Agrees(t));
}

TEST(CodePageAgreement, EveryCp936BytePair) {
  Tally t;
  std::string all;
  char buf[3];
  for (unsigned a = 0; a < 0x100; ++a) {
    buf[0] = static_cast<char>(a);
    const std::string_view one(buf, 1);  // a lead byte at the end
    t.Check(one, portable::MultiByteToWide(936, one), SystemToWide(936, one));
    for (unsigned b = 0; b < 0x100; ++b) {
      buf[1] = static_cast<char>(b);
      buf[2] = 'A';
      const std::string_view pair(buf, 2), withNext(buf, 3);
      t.Check(pair, portable::MultiByteToWide(936, pair), SystemToWide(936, pair));
      t.Check(withNext, portable::MultiByteToWide(936, withNext), SystemToWide(936, withNext));
      if (a >= 0x81 && a <= 0xFE && b >= 0x40 && b != 0x7F && b != 0xFF) all.append(buf, 2);
    }
  }
  t.Check(all, portable::MultiByteToWide(936, all), SystemToWide(936, all));
  EXPECT_TRUE(Agrees(t));
}

TEST(CodePageAgreement, RandomMixedInput) {
  // Fixed seed: the same inputs every run. Bytes drawn mostly from the interesting ranges.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  const unsigned char pool[] = {0x41, 0x20, 0x00, 0x80, 0x8F, 0x9F, 0xA0, 0xA1, 0xBF, 0xC2,
                                0xD6, 0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFE, 0xFF};
  Tally t;
  for (int n = 0; n < 20000; ++n) {
    std::string s(next() % 24, '\0');
    for (char& ch : s) ch = static_cast<char>(next() % 3 ? pool[next() % sizeof pool] : next() & 0xFF);
    t.Check(s, portable::MultiByteToWide(65001, s), SystemToWide(65001, s));
    t.Check(s, portable::MultiByteToWide(936, s), SystemToWide(936, s));
  }
  EXPECT_TRUE(Agrees(t));
}

}  // namespace

// The fast text primitives against the straightforward ones (tests/reference), result
// byte for byte, absent or present included: hand-picked traps first, then many texts
// drawn from a small alphabet full of lead bytes, blanks and delimiter bytes, so that
// occurrences straddle pairs, runs of lead bytes change parity and final bytes go
// unpartnered. Fixed seeds: every run sees the same inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "reference/text_reference.h"
#include "text/extract.h"
#include "text/gbk_literal.h"
#include "text/text.h"

namespace lumivo {
namespace {

using namespace literals;
using std::nullopt;

std::string Show(const Text& t) {
  if (t.IsAbsent()) return "<absent>";
  std::string s = "\"";
  for (unsigned char c : t.View()) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s + "\"";
}

std::string Show(std::optional<int> n) { return n ? std::to_string(*n) : "none"; }

std::string Show(const TextArray& a) {
  std::string s = "{";
  for (const Text& t : a.Elements()) s += Show(t) + " ";
  return s + "}";
}

bool Same(const Text& a, const Text& b) { return a == b && a.IsAbsent() == b.IsAbsent(); }

bool Same(const TextArray& a, const TextArray& b) {
  if (a.Elements().size() != b.Elements().size()) return false;
  for (std::size_t i = 0; i < a.Elements().size(); ++i) {
    if (!Same(a.Elements()[i], b.Elements()[i])) return false;
  }
  return true;
}

// Counts the cases and keeps the first few disagreements for the failure message.
class Differences {
 public:
  void Check(bool same, const std::function<std::string()>& describe) {
    ++checked_;
    if (same) return;
    if (++failed_ <= 8) examples_ += "\n  " + describe();
  }
  ::testing::AssertionResult Result() const {
    if (failed_ == 0) return ::testing::AssertionSuccess() << checked_ << " agree";
    return ::testing::AssertionFailure() << failed_ << " of " << checked_ << " differ:" << examples_;
  }

 private:
  long checked_ = 0;
  long failed_ = 0;
  std::string examples_;
};

// Texts from an alphabet where every kind of byte the primitives tell apart is frequent.
class Draw {
 public:
  explicit Draw(unsigned seed) : random_(seed) {}

  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool OneIn(int n) { return Between(1, n) == 1; }

  std::string Bytes(int maxLength) {
    static const std::string_view kAlphabet[] = {
        "a", "A", "b", "x", "X", ".", ";", " ", " ", "\"", "=", "\r\n", "\xA1", "\xA1\xA1",
        "\x81", "\x80", "\xFE", "\xFF", "\xB0", "\xA3", "\x41", "#", "#引号"_gbk, "\xD2\xFD"};
    std::string s;
    const int length = Between(0, maxLength);
    while (static_cast<int>(s.size()) < length) {
      s += kAlphabet[Between(0, static_cast<int>(std::size(kAlphabet)) - 1)];
    }
    return s;
  }

  Text AnyText(int maxLength) {
    if (OneIn(20)) return Text();
    return Text(Bytes(maxLength));
  }

  // Half the time a piece of `text` (it then occurs at least once, perhaps inside a pair).
  Text SoughtIn(const Text& text, int maxLength) {
    const std::string_view t = text.View();
    if (!t.empty() && !OneIn(2)) {
      const int at = Between(0, static_cast<int>(t.size()) - 1);
      return Text(t.substr(at, Between(1, maxLength)));
    }
    return AnyText(maxLength);
  }

  std::optional<int> Start(const Text& text) {
    if (OneIn(3)) return nullopt;
    return Between(-3, text.Length() + 3);
  }

 private:
  std::mt19937 random_;
};

// Long texts: runs of lead bytes of either parity between stretches of ASCII.
std::string LongText(Draw* draw, int pieces) {
  std::string s;
  for (int i = 0; i < pieces; ++i) {
    switch (draw->Between(0, 3)) {
      case 0: s.append(draw->Between(1, 40), '\xB0'); break;
      case 1: s.append(draw->Between(1, 30), 'a'); break;
      case 2: s += "\xA1\xA1 ;\r\n\x81" "A"; break;
      default: s += draw->Bytes(12); break;
    }
  }
  return s;
}

void CompareFindText(Differences* d, const Text& text, const Text& sought, std::optional<int> start,
                     bool ignoreCase) {
  const int fast = FindText(text, sought, start, ignoreCase);
  const int slow = reference::FindText(text, sought, start, ignoreCase);
  d->Check(fast == slow, [&] {
    return "FindText(" + Show(text) + ", " + Show(sought) + ", " + Show(start) + ", " +
           std::to_string(ignoreCase) + "): " + std::to_string(fast) + " want " + std::to_string(slow);
  });
  const int fastBack = FindTextReverse(text, sought, start, ignoreCase);
  const int slowBack = reference::FindTextReverse(text, sought, start, ignoreCase);
  d->Check(fastBack == slowBack, [&] {
    return "FindTextReverse(" + Show(text) + ", " + Show(sought) + ", " + Show(start) + ", " +
           std::to_string(ignoreCase) + "): " + std::to_string(fastBack) + " want " +
           std::to_string(slowBack);
  });
}

void CompareReplace(Differences* d, const Text& text, const Text& sought, const Text& replacement,
                    std::optional<int> start, std::optional<int> count, bool caseSensitive) {
  const Text fast = ReplaceSubtext(text, sought, replacement, start, count, caseSensitive);
  const Text slow = reference::ReplaceSubtext(text, sought, replacement, start, count, caseSensitive);
  d->Check(Same(fast, slow), [&] {
    return "ReplaceSubtext(" + Show(text) + ", " + Show(sought) + ", " + Show(replacement) + ", " +
           Show(start) + ", " + Show(count) + ", " + std::to_string(caseSensitive) +
           "): " + Show(fast) + " want " + Show(slow);
  });
}

void CompareSplit(Differences* d, const Text& text, const Text& separator) {
  const TextArray fast = SplitText(text, separator);
  const TextArray slow = reference::SplitText(text, separator);
  d->Check(Same(fast, slow), [&] {
    return "SplitText(" + Show(text) + ", " + Show(separator) + "): " + Show(fast) + " want " +
           Show(slow);
  });
}

void CompareTrim(Differences* d, const Text& text) {
  const Text fast = TrimBoth(text);
  const Text slow = reference::TrimBoth(text);
  d->Check(Same(fast, slow),
           [&] { return "TrimBoth(" + Show(text) + "): " + Show(fast) + " want " + Show(slow); });
}

void CompareExtract(Differences* d, const Text& source, const Text& left, const Text& right,
                    int start, bool ignoreCase) {
  const Text fast = ExtractBetween(source, left, right, start, ignoreCase);
  const Text slow = reference::ExtractBetween(source, left, right, start, ignoreCase);
  d->Check(Same(fast, slow), [&] {
    return "ExtractBetween(" + Show(source) + ", " + Show(left) + ", " + Show(right) + ", " +
           std::to_string(start) + ", " + std::to_string(ignoreCase) + "): " + Show(fast) +
           " want " + Show(slow);
  });
}

void CompareReplaceMany(Differences* d, const Text& text, std::optional<int> count, int start,
                        bool caseSensitive, const std::vector<Text>& p) {
  const Text fast = ReplaceMany(text, count, start, caseSensitive, p[0], p[1], p[2], p[3], p[4],
                                p[5], p[6], p[7], p[8], p[9]);
  const Text slow = reference::ReplaceMany(text, count, start, caseSensitive, p[0], p[1], p[2],
                                           p[3], p[4], p[5], p[6], p[7], p[8], p[9]);
  d->Check(Same(fast, slow), [&] {
    std::string pairs;
    for (const Text& t : p) pairs += Show(t) + " ";
    return "ReplaceMany(" + Show(text) + ", " + Show(count) + ", " + std::to_string(start) + ", " +
           std::to_string(caseSensitive) + ", " + pairs + "): " + Show(fast) + " want " + Show(slow);
  });
}

// Texts where a character-by-character scan and a plain byte search part ways.
const Text kTrapTexts[] = {
    Text(),
    "",
    "a",
    "\x81",                       // unpartnered alone
    "\x81" "A",                   // "A" is a second byte
    "A\x81" "A",                  // "A" first a character, then a second byte
    "\x81\x81\x81" "A",           // odd run: "A" is the character after one pair and a lead
    "\x81\x81\x81\x81" "A",       // even run: "A" is a second byte of the second pair
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0" ".x",
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0" ".x",
    "a.b.c",
    "x.x.x",
    "aaaa",
    "aXbxc",
    "\xB0;\xB0;;\xB0",            // separators that are second bytes, and one that is not
    ";a;;b;",
    "\r\n\r\n",
    "k=\"v\" \xA1\xA1",
    "  \xA1\xA1" "a b \xA1\xA1  ",
    "\xA1\xA1\xA1",               // a full-width space, then an unpartnered byte
    " \xA1\xA1 \xA1",             // blanks before an unpartnered final byte stay
    "a\xA1 ",                     // A1 20 is a pair, not a blank
    "\xA1 \xA1 \xA1 ",
    "ab\xFE",
    "\xFE\xFE\xFE",
    "user-agent: x\r\nUser-Agent: y\r\n",
    "\x81user-agent:",
};

const Text kTrapSought[] = {Text(), "", "A", "a", ".", ";", "aa", "x", "X", "\x81", "\x81\x81",
                            "\xA1", "\xA1\xA1", " ", "\r\n", "\xB0.", "User-Agent:", "\xFE",
                            "\x81" "A"};

TEST(FastTextPrimitives, AgreeOnTraps) {
  Differences d;
  for (const Text& text : kTrapTexts) {
    CompareTrim(&d, text);
    for (const Text& sought : kTrapSought) {
      CompareSplit(&d, text, sought);
      for (std::optional<int> start : {std::optional<int>(), std::optional<int>(-5),
                                       std::optional<int>(0), std::optional<int>(1),
                                       std::optional<int>(2), std::optional<int>(3),
                                       std::optional<int>(text.Length()),
                                       std::optional<int>(text.Length() + 1),
                                       std::optional<int>(text.Length() + 2)}) {
        for (bool flag : {false, true}) {
          CompareFindText(&d, text, sought, start, flag);
          for (std::optional<int> count : {std::optional<int>(), std::optional<int>(-1),
                                           std::optional<int>(0), std::optional<int>(1),
                                           std::optional<int>(2)}) {
            CompareReplace(&d, text, sought, "<>", start, count, flag);
            CompareReplace(&d, text, sought, Text(), start, count, flag);
          }
        }
      }
    }
  }
  EXPECT_TRUE(d.Result());
}

TEST(FastTextPrimitives, AgreeOnDrawnTexts) {
  Draw draw(20261212);
  Differences d;
  for (int i = 0; i < 40000; ++i) {
    const Text text = draw.AnyText(24);
    const Text sought = draw.SoughtIn(text, 4);
    CompareFindText(&d, text, sought, draw.Start(text), draw.OneIn(2));
    const std::optional<int> count =
        draw.OneIn(2) ? std::optional<int>() : std::optional<int>(draw.Between(-2, 3));
    CompareReplace(&d, text, sought, draw.AnyText(3), draw.Start(text), count, draw.OneIn(2));
    CompareSplit(&d, text, sought);
    CompareTrim(&d, text);
  }
  EXPECT_TRUE(d.Result());
}

TEST(FastTextPrimitives, AgreeOnLongTexts) {
  // Long runs of lead bytes exercise the word-at-a-time steps; many matches the loops.
  Draw draw(7);
  Differences d;
  for (int i = 0; i < 300; ++i) {
    const Text text(LongText(&draw, 200));
    const Text sought = draw.SoughtIn(text, 3);
    CompareFindText(&d, text, sought, draw.Start(text), draw.OneIn(2));
    CompareFindText(&d, text, sought, nullopt, false);
    CompareReplace(&d, text, sought, "#", nullopt, nullopt, draw.OneIn(2));
    CompareReplace(&d, text, sought, "", draw.Start(text), draw.Between(-1, 50), true);
    CompareSplit(&d, text, sought);
    CompareTrim(&d, text);
    CompareTrim(&d, Text(text.Str() + std::string(draw.Between(0, 3), ' ') + "\xA1\xA1 "));
  }
  EXPECT_TRUE(d.Result());
}

TEST(FastTextPrimitives, AgreeWhenTheRarestByteIsCommonInTheText) {
  // "x" is the sought text's rarest byte by the finder's guess, but here it stands
  // everywhere without the rest: the search changes strategy midway, and must still
  // keep to character starts (the "\x81" before some candidates makes them second bytes).
  std::string text;
  for (int i = 0; i < 60; ++i) text += i % 3 ? "xb" : "\x81xa";
  text += "xa;\x81xa.xa";
  Differences d;
  for (const Text& sought : {Text("xa"), Text("XA"), Text("xa;"), Text("\x81x")}) {
    for (std::optional<int> start : {std::optional<int>(), std::optional<int>(2),
                                     std::optional<int>(150), std::optional<int>(171)}) {
      CompareFindText(&d, Text(text), sought, start, false);
      CompareFindText(&d, Text(text), sought, start, true);
      CompareReplace(&d, Text(text), sought, "#", start, std::nullopt, true);
      CompareReplace(&d, Text(text), sought, "#", start, 45, false);
    }
    CompareSplit(&d, Text(text), sought);
    CompareExtract(&d, Text(text), sought, ".", 0, false);
  }
  EXPECT_TRUE(d.Result());
}

TEST(FastExtraction, AgreesOnTrapsAndDrawnTexts) {
  Differences d;
  const Text delimiters[] = {Text(), "", "=", "=#引号"_gbk, "#引号"_gbk, "\"", ";", "\x81",
                             "A", "k=\"", "\" ", "#引号 "_gbk, "\xA1\xA1"};
  for (const Text& source : kTrapTexts) {
    for (const Text& left : delimiters) {
      for (const Text& right : delimiters) {
        for (int start : {-1, 0, 1, 2, 5}) {
          CompareExtract(&d, source, left, right, start, false);
          CompareExtract(&d, source, left, right, start, true);
        }
      }
    }
  }
  Draw draw(99);
  for (int i = 0; i < 40000; ++i) {
    const Text source = draw.AnyText(30);
    CompareExtract(&d, source, draw.SoughtIn(source, 5), draw.SoughtIn(source, 4),
                   draw.Between(-2, source.Length() + 2), draw.OneIn(2));
  }
  EXPECT_TRUE(d.Result());
}

TEST(FastExtraction, ReplaceManyAgrees) {
  Differences d;
  Draw draw(4242);
  for (int i = 0; i < 20000; ++i) {
    const Text text = draw.AnyText(24);
    std::vector<Text> pairs;
    for (int k = 0; k < 5; ++k) {
      pairs.push_back(draw.SoughtIn(text, 3));
      pairs.push_back(draw.AnyText(3));
    }
    const std::optional<int> count =
        draw.OneIn(2) ? std::optional<int>() : std::optional<int>(draw.Between(-1, 2));
    CompareReplaceMany(&d, text, count, draw.Between(-1, text.Length() + 1), draw.OneIn(2), pairs);
  }
  // Absent and empty pairs only, on present-empty and absent texts.
  const std::vector<Text> none(10, Text());
  for (const Text& text : {Text(), Text(""), Text("a")}) {
    CompareReplaceMany(&d, text, nullopt, 0, true, none);
  }
  EXPECT_TRUE(d.Result());
}

}  // namespace
}  // namespace lumivo

/*
 * Pins down the byte-level behaviour of the GBK-aware text primitives through table-driven cases,
 * each a local struct array looped under SCOPED_TRACE so a failing row names itself. The cases
 * cover count parsing and ASCII case folding, the absent-versus-empty split of Text and Bytes, and
 * searching, replacing, splitting, trimming, cutting, integer parsing and comparing. In these
 * routines a high byte such as 0x81 binds the byte after it as its pair. The last tests check the
 * byte-exact _gbk literal and the composed fatal report, and use death tests to show that
 * out-of-memory and bad array indexes end the process.
 */
#include <gtest/gtest.h>

#include <climits>

#include "text/ascii.h"
#include "text/extract.h"
#include "text/fatal.h"
#include "text/gbk_literal.h"
#include "text/text.h"

namespace lumivo {
namespace {

using namespace literals;
using std::nullopt;

// Flattens an array into strings for EXPECT_EQ, writing "<absent>" for an absent element so it
// stays distinct from an empty one, which Text equality alone would not show, since Text() equals
// Text("").
std::vector<std::string> Pieces(const TextArray& a) {
  std::vector<std::string> out;
  for (const Text& t : a.Elements()) out.push_back(t.IsAbsent() ? "<absent>" : t.Str());
  return out;
}

// The shared readers of counts and names (Content-Length, Content-Range, header names,
// extensions) and the one byte-size formatter of the progress lines.
TEST(Ascii, CountsNamesAndSizes) {
  struct CountCase {
    const char* digits;
    std::int64_t want;
  };
  // Every row that is not a plain run of decimal digits within int64 range yields -1: one past
  // INT64_MAX, the empty string, either sign, a blank on either side, a trailing non-digit and a
  // hex prefix.
  const CountCase counts[] = {
      {"0", 0},           {"1048576", 1048576}, {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", -1},             {"", -1},
      {"-1", -1},         {"+1", -1},           {" 1", -1},
      {"1 ", -1},         {"12a", -1},          {"0x10", -1},
  };
  for (const CountCase& c : counts) {
    SCOPED_TRACE(c.digits);
    EXPECT_EQ(ParseCount(c.digits), c.want);
  }
  // Letters fold, but the lengths must still match, so a prefix is never equal.
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("ETag", "ETags"));
  // Only ASCII letters fold: GBK bytes must match exactly.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC4\xE3", "\xE4\xE3"));
  struct SizeCase {
    std::int64_t bytes;
    const char* want;
  };
  // Below 1024 the size prints as whole bytes; from 1024 up it prints one decimal with binary
  // units, e.g. 5242880 + 1048576/5 = 5242880 + 209715 = 5452595 bytes prints 5.2 MiB.
  const SizeCase sizes[] = {{0, "0 B"},
                            {1023, "1023 B"},
                            {1024, "1.0 KiB"},
                            {1536, "1.5 KiB"},
                            {5 * 1024 * 1024 + 1024 * 1024 / 5, "5.2 MiB"},
                            {std::int64_t{3} << 30, "3.0 GiB"}};
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatBytes(c.bytes), c.want);
  }
}

// Text() has a null pointer while Text("") points at storage, yet the two compare equal, so only
// IsAbsent tells them apart.
TEST(TextModel, AbsentVersusEmpty) {
  EXPECT_TRUE(Text().IsAbsent());
  EXPECT_EQ(Text().Pointer(), nullptr);
  EXPECT_FALSE(Text("").IsAbsent());
  EXPECT_NE(Text("").Pointer(), nullptr);
  EXPECT_EQ(Text(), Text(""));
  EXPECT_EQ(CompareText(Text(), ""), 0);
  // Primitives return empty results absent; ConcatText alone returns a present text.
  EXPECT_TRUE(TextLeft("abc", 0).IsAbsent());
  EXPECT_TRUE(CharFromCode(0).IsAbsent());
  EXPECT_TRUE(BlankText(0).IsAbsent());
  EXPECT_FALSE(ConcatText({Text(), Text()}).IsAbsent());
  EXPECT_TRUE(TextToBytes("").IsAbsent());
  EXPECT_TRUE(ConcatBytes({Bytes(), Bytes("")}).IsAbsent());
  // Construction stops at the first zero byte, so only "a" survives of the three-byte view.
  EXPECT_EQ(Text(std::string_view("a\0b", 3)).Str(), "a");
}

TEST(FindText, Cases) {
  struct Case {
    const char* text;
    const char* sought;
    std::optional<int> start;
    bool ignoreCase;
    int want;
  };
  // Results are 1-based positions with -1 for not found. A start that is nullopt, 0 or negative
  // (INT_MIN included) begins at the first byte, and a start past the last byte gives -1. An empty
  // sought text returns 1 for any start within the text, and -1 on an empty text or a start past
  // the end.
  const Case cases[] = {
      {"a.b.c", ".", nullopt, false, 2}, {"a.b.c", ".", 3, false, 4},
      {"a.b.c", ".", 0, false, 2},       {"a.b.c", ".", -5, false, 2},
      {"a.b.c", ".", 6, false, -1},      {"abc", "", nullopt, false, 1},
      {"abc", "", 3, false, 1},          {"abc", "", 4, false, -1},
      {"", "", nullopt, false, -1},      {"", "a", nullopt, false, -1},
      {"x user-agent: y", "User-Agent:", nullopt, true, 3},
      {"x user-agent: y", "User-Agent:", nullopt, false, -1},
      // A second byte is never a candidate, unless the scan begins on it.
      {"\x81" "A", "A", nullopt, false, -1}, {"\x81" "A", "A", 2, false, 2},
      {"\x81" "A", "a", 2, true, 2},     {"abc", "abcd", nullopt, false, -1},
      {"abc", "c", INT_MIN, false, 3},   {"abc", "c", INT_MAX, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.sought);
    EXPECT_EQ(FindText(c.text, c.sought, c.start, c.ignoreCase), c.want);
  }
}

TEST(FindText, IgnoreCaseFoldsEverySecondByteToo) {
  // Folding applies to every byte of the compared span: 0x81 0x41 matches 0x81 0x61.
  EXPECT_EQ(FindText("\x81" "A", "\x81" "a", nullopt, true), 1);
  // Without folding the same pair differs, so the match above comes from folding the second byte
  // alone.
  EXPECT_EQ(FindText("\x81" "A", "\x81" "a", nullopt, false), -1);
}

TEST(FindTextReverse, Cases) {
  struct Case {
    const char* text;
    const char* sought;
    std::optional<int> start;
    int want;
  };
  // A match counts only if it begins before start: start 4 skips the dot at 4 and returns 2, and
  // start 2 leaves nothing. A nullopt start or one past the end searches the whole text. Matches
  // may overlap, so "aa" in "aaa" is found at 2.
  const Case cases[] = {
      {"a.b.c", ".", nullopt, 4}, {"a.b.c", ".", 5, 4},  {"a.b.c", ".", 99, 4},
      {"a.b.c", ".", 4, 2},       {"a.b.c", ".", 2, -1}, {"a.b.c", ".", 1, -1},
      {"a.b.c", ".", 0, -1},      {"a.b.c", ".", -1, -1}, {"aaa", "aa", nullopt, 2},
      {"abc", "", nullopt, 1},    {"abc", "", 1, -1},    {"", "", nullopt, -1},
      {"\x81." "x", ".", nullopt, -1},  // "." is the second byte of a pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.sought);
    EXPECT_EQ(FindTextReverse(c.text, c.sought, c.start, false), c.want);
  }
}

TEST(ReplaceSubtext, Cases) {
  struct Case {
    const char* text;
    const char* sought;
    Text replacement;
    std::optional<int> start;
    std::optional<int> count;
    bool caseSensitive;
    const char* want;
  };
  // caseSensitive is the reverse sense of FindText's ignoreCase: false folds ASCII case. start is
  // 1-based: values at or below 1 begin at the first byte and a start past the end replaces
  // nothing. count 0 replaces none and a negative count replaces all. Matches are taken left to
  // right without overlap ("aaaa" gives two), and an absent replacement deletes each one.
  const Case cases[] = {
      {"aXbxc", "x", "-", nullopt, nullopt, false, "a-b-c"},
      {"aXbxc", "x", "-", nullopt, nullopt, true, "aXb-c"},
      {"aaaa", "aa", "a", nullopt, nullopt, true, "aa"},
      {"x.x.x", "x", "y", 3, nullopt, true, "x.y.y"},
      {"abc", "", "y", nullopt, nullopt, true, "abc"},
      {"", "a", "y", nullopt, nullopt, true, ""},
      {"axbx", "x", Text(), nullopt, nullopt, true, "ab"},
      {"xxx", "x", "y", nullopt, 1, true, "yxx"},
      {"xxx", "x", "y", nullopt, 0, true, "xxx"},
      {"xxx", "x", "y", nullopt, -3, true, "yyy"},
      {"xxx", "x", "y", 4, nullopt, true, "xxx"},
      {"xxx", "x", "y", -7, nullopt, true, "yyy"},
      // The inserted replacement is never searched again.
      {"ab", "a", "aa", nullopt, nullopt, true, "aab"},
      // A final unpartnered byte reached by the scan is dropped ...
      {"ab\x81", "x", "y", nullopt, nullopt, true, "ab"},
      // ... but kept when the scan ends before it.
      {"a\x81", "xy", "z", nullopt, nullopt, true, "a\x81"},
      // An occurrence that starts on a second byte is not one.
      {"\x81x", "x", "y", nullopt, nullopt, true, "\x81x"},
      {"Set-cookie: a\r\nSET-COOKIE: b", "Set-Cookie", "Set-Cookie", nullopt, nullopt, false,
       "Set-Cookie: a\r\nSet-Cookie: b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.sought);
    EXPECT_EQ(ReplaceSubtext(c.text, c.sought, c.replacement, c.start, c.count, c.caseSensitive)
                  .Str(),
              c.want);
  }
}

TEST(SplitText, Cases) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> want;
  };
  // An empty piece between or before separators comes back absent, a trailing separator adds no
  // further piece, and an empty input gives no elements. So the header block yields one absent
  // piece for its blank line. An empty separator returns the whole text as one piece.
  const Case cases[] = {
      {"a;;b;", ";", {"a", "<absent>", "b"}},
      {";a", ";", {"<absent>", "a"}},
      {";", ";", {"<absent>"}},
      {"", ";", {}},
      {"abc", "", {"abc"}},
      {"H: 1\r\nK: 2\r\n\r\n", "\r\n", {"H: 1", "K: 2", "<absent>"}},
      {"a; b; c", "; ", {"a", "b", "c"}},
      {"\x81;x;y", ";", {"\x81;x", "y"}},  // ";" inside a pair is no separator
      {"a;\x81", ";", {"a", "\x81"}},      // the unpartnered final byte stays
      {"A;a", "a", {"A;"}},                // always exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Pieces(SplitText(c.text, c.separator)), c.want);
  }
}

TEST(TrimAndSpaces, Cases) {
  struct Case {
    const char* text;
    const char* trimmed;
    const char* spaceless;
  };
  // Only the ASCII space and the pair 0xA1 0xA1 count as blanks; tab, CR and LF do not. TrimBoth
  // cuts both ends, and RemoveAllSpaces also drops every blank inside. A lone final 0xA1 is an
  // unpartnered byte and goes with the trimmed blanks, so " \xA1" gives "".
  const Case cases[] = {
      {"  a b  ", "a b", "ab"},
      {"\xA1\xA1" "a\xA1\xA1" "b \xA1\xA1", "a\xA1\xA1" "b", "ab"},
      {"\tx\r\n", "\tx\r\n", "\tx\r\n"},
      {" \xA1\xA1 ", "", ""},
      {"", "", ""},
      {"a \x81", "a ", "a"},  // final unpartnered byte cut alone; blanks before it stay
      {" \xA1", "", ""},
      {"\xB0\xA1 ", "\xB0\xA1", "\xB0\xA1"},
      {"\xB0\x20 x", "\xB0\x20 x", "\xB0\x20x"},  // 0x20 as a second byte is no blank
      {"a = 1; b = 2", "a = 1; b = 2", "a=1;b=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimBoth(c.text).Str(), c.trimmed);
    EXPECT_EQ(RemoveAllSpaces(c.text).Str(), c.spaceless);
  }
}

// Only ASCII capitals fold, never as the second byte of a pair, and an unpartnered final high byte
// is kept as is.
TEST(ToLower, OnlySingleByteCapitals) {
  EXPECT_EQ(ToLower("ABc-Z9").Str(), "abc-z9");
  EXPECT_EQ(ToLower("\x81" "A").Str(), "\x81" "A");
  EXPECT_EQ(ToLower("A\x81").Str(), "a\x81");
  EXPECT_EQ(ToLower("\xC0" "B").Str(), "\xC0" "B");  // no locale folding
}

TEST(ToInt, Cases) {
  struct Case {
    const char* text;
    std::int32_t want;
  };
  // Leading tabs, line feeds and double-byte blanks are skipped, then one sign is read, then
  // digits up to the first other byte, with 0 when there are none ("- 7" fails at the blank). The
  // value wraps modulo 2^32: 4294967297 = 2^32 + 1 gives 1, and 2147483648 = 2^31 gives INT32_MIN.
  const Case cases[] = {
      {"8080", 8080},
      {" -12x", -12},
      {"abc", 0},
      {"", 0},
      {"4294967297", 1},
      {"2147483648", INT32_MIN},
      {"\xA3\xB8\xA3\xB0", 80},
      {"\xA1\xA1\xA3\xAD\xA3\xB1", -1},  // full-width space and minus
      {"\t\n+7", 7},
      {"- 7", 0},
      {"12\x81", 12},
      {"\xA1\xEE" "5", 0},  // a full-width star is no sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToInt(c.text), c.want);
  }
}

// Cuts count bytes, not characters, so TextLeft can split a pair. A count at or below 0 gives an
// empty result and one past the length gives the whole text. TextMid is 1-based: start 3 with
// length 10 yields "c", while start 0, start 4 or length 0 yields absent.
TEST(Cuts, Cases) {
  EXPECT_EQ(TextLeft("abc", -1).Str(), "");
  EXPECT_EQ(TextLeft("abc", 9).Str(), "abc");
  EXPECT_EQ(TextLeft("\xB0\xA1x", 1).Str(), "\xB0");
  EXPECT_EQ(TextRight("abc", 2).Str(), "bc");
  EXPECT_EQ(TextRight("abc", 9).Str(), "abc");
  EXPECT_TRUE(TextRight("abc", 0).IsAbsent());
  EXPECT_EQ(TextMid("abc", 3, 10).Str(), "c");
  EXPECT_TRUE(TextMid("abc", 4, 1).IsAbsent());
  EXPECT_TRUE(TextMid("abc", 0, 1).IsAbsent());
  EXPECT_TRUE(TextMid("abc", 1, 0).IsAbsent());
  EXPECT_EQ(BlankText(3).Str(), "   ");
  EXPECT_EQ(TextLength(Text()), 0);
}

// Bytes compare as unsigned values, so 0x81 sorts after 'a'. Results are exactly -1, 0 or 1, and
// the longer of two texts with an equal prefix sorts later.
TEST(CompareText, OrderIsUnsignedBytes) {
  EXPECT_EQ(CompareText("a", "b"), -1);
  EXPECT_EQ(CompareText("ab", "a"), 1);
  EXPECT_EQ(CompareText("\x81", "a"), 1);
  EXPECT_EQ(CompareText("a", "a"), 0);
}

// Bytes keep zero bytes: "a", an absent value and one zero byte concatenate to length 2.
// BytesToText stops at the first zero, so a leading zero leaves an absent text.
TEST(BytesOps, Cases) {
  EXPECT_EQ(BytesToText(Bytes(std::string_view("a\0b", 3))).Str(), "a");
  EXPECT_TRUE(BytesToText(Bytes(std::string_view("\0b", 2))).IsAbsent());
  EXPECT_EQ(BytesLength(BlankBytes(1024)), 1024);
  EXPECT_TRUE(BlankBytes(0).IsAbsent());
  EXPECT_EQ(BytesLeft(Bytes("abc"), 2).Str(), "ab");
  EXPECT_TRUE(BytesLeft(Bytes("abc"), 0).IsAbsent());
  EXPECT_EQ(ConcatBytes({Bytes("a"), Bytes(), Bytes(std::string_view("\0", 1))}).Length(), 2);
  EXPECT_EQ(CompareBytes(Bytes(), Bytes("")), 0);
  EXPECT_NE(CompareBytes(Bytes("a"), Bytes()), 0);
  EXPECT_EQ(TextToBytes("ab").Str(), "ab");
}

// TextArrayAt is 1-based: index 1 is "x", and index 2 reads the appended absent element rather
// than running past the end.
TEST(TextArray, AppendAndAt) {
  TextArray a;
  TextArrayAppend(&a, "x");
  TextArrayAppend(&a, Text());
  EXPECT_EQ(TextArraySize(a), 2);
  EXPECT_EQ(TextArrayAt(a, 1).Str(), "x");
  EXPECT_TRUE(TextArrayAt(a, 2).IsAbsent());
}

// Each literal must encode to exactly these bytes, mixed ASCII and double-byte text alike, and the
// empty literal to no bytes.
TEST(GbkLiteral, BytesAreExact) {
  EXPECT_EQ(std::string("获取"_gbk), "\xBB\xF1\xC8\xA1");
  EXPECT_EQ(std::string("错误"_gbk), "\xB4\xED\xCE\xF3");
  EXPECT_EQ(std::string("音乐编号："_gbk), "\xD2\xF4\xC0\xD6\xB1\xE0\xBA\xC5\xA3\xBA");
  EXPECT_EQ(std::string("a“b”"_gbk), "a\xA1\xB0" "b\xA1\xB1");
  EXPECT_EQ(std::string("#引号"_gbk), "#\xD2\xFD\xBA\xC5");
  EXPECT_EQ(std::string(""_gbk), "");
}

// A zero code drops the code line, and an absent or empty message drops the message line. A
// negative code keeps its sign.
TEST(FatalReport, ComposedByteForByte) {
  EXPECT_EQ(ComposeFatalReport(0, Text()).Str(), std::string("运行时出错!\r\n\r\n"_gbk));
  EXPECT_EQ(ComposeFatalReport(4, "m").Str(),
            std::string("运行时出错!\r\n\r\n错误代码：4\r\n\r\n错误信息：m\r\n"_gbk));
  EXPECT_EQ(ComposeFatalReport(-2, "").Str(),
            std::string("运行时出错!\r\n\r\n错误代码：-2\r\n\r\n"_gbk));
}

// The process ends with status 255 natively and exit code -1 (also 255 to a POSIX
// parent) on Windows; the report goes to standard error natively.
bool EndedWithMinusOne(int status) {
  return ::testing::ExitedWithCode(255)(status) || ::testing::ExitedWithCode(-1)(status);
}

// The size is written in plain decimal into the caller's buffer, so the 32-bit maximum prints all
// ten digits.
TEST(FatalReport, OutOfMemoryMessageNamesTheRequestedSize) {
  char message[64];
  ComposeOutOfMemoryMessage(4294967295u, message);
  EXPECT_EQ(std::string(message), std::string("分配 4294967295 字节内存失败!"_gbk));
  ComposeOutOfMemoryMessage(0, message);
  EXPECT_EQ(std::string(message), std::string("分配 0 字节内存失败!"_gbk));
}

TEST(FatalDeathTest, OutOfMemoryEndsTheProcess) {
  EXPECT_EXIT(FatalOutOfMemory(123), EndedWithMinusOne, "");
}

// Index 0 and one past the size both end the process, consistent with 1-based indexing; the empty
// pattern accepts any standard-error output.
TEST(FatalDeathTest, ArrayIndexOutsideTheList) {
  TextArray two;
  TextArrayAppend(&two, "a");
  TextArrayAppend(&two, "b");
  EXPECT_EXIT(TextArrayAt(two, 0), EndedWithMinusOne, "");
  EXPECT_EXIT(TextArrayAt(two, 3), EndedWithMinusOne, "");
}

}  // namespace
}  // namespace lumivo

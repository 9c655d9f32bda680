#include <gtest/gtest.h>

#include "text/encoding.h"
#include "text/extract.h"
#include "text/gbk_literal.h"

namespace lumivo {
namespace {

using namespace literals;
using std::nullopt;

TEST(ExtractBetween, Cases) {
  struct Case {
    const char* source;
    Text left;
    Text right;
    const char* want;
  };
  const Case cases[] = {
      {"x var SongName   = \"Song\"; y", "var SongName   = \"", "\";", "Song"},
      {"abc", "z", "c", ""},
      {"c a b", "a", "c", ""},  // right delimiter only before the left one
      {"s\xB4\xF3\xD0\xA1\xA3\xBA\">", "大小："_gbk, "\">", ""},  // touching delimiters
      {"<a>1</a><a>2</a>", "<a>", "</a>", "1"},
      {"k=\"v\" ", "k=#引号"_gbk, "#引号 "_gbk, "v"},
      {"k=\"v\" ", "k=\"", "\" ", "v"},
      {"Name: v;", "name: ", ";", ""},
      {"abc;", "", ";", "abc"},
      {"abc;", "a", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(ExtractBetween(c.source, c.left, c.right, 0, false).Str(), c.want);
  }
}

TEST(ExtractBetween, DelimiterNeverMatchesInsideADoubleByteCharacter) {
  // "\xB0\x3D" is one character; its second byte is not the "=" sought.
  EXPECT_EQ(ExtractBetween("\xB0=x=v;", "=", ";", 0, false).Str(), "v");
}

TEST(ReplaceMany, Cases) {
  EXPECT_EQ(ReplaceMany("h#t#tp://a#", nullopt, 0, false, "#", "").Str(), "http://a");
  EXPECT_EQ(ReplaceMany("XX", 1, 0, true, "X", "Y", "Y", "Z").Str(), "ZX");
  EXPECT_EQ(ReplaceMany("a<BR/>b<br/>c<br />", nullopt, 1, false, "<br/>", "\r\n").Str(),
            "a\r\nb\r\nc<br />");
  EXPECT_EQ(ReplaceMany("abc", nullopt, 0, true, "", "x").Str(), "abc");
  EXPECT_EQ(ReplaceMany("xax", nullopt, 2, true, "x", "y").Str(), "xay");
}

TEST(Utf8ToGbk, Cases) {
  EXPECT_EQ(Utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87").Str(), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(Utf8ToGbk("plain ASCII ~!").Str(), "plain ASCII ~!");
  EXPECT_TRUE(Utf8ToGbk("").IsAbsent());
  // A character outside GBK (Hangul) becomes "?", the rest converts.
  EXPECT_EQ(Utf8ToGbk("a\xED\x95\x9C" "\xE4\xB8\xAD").Str(), "a?\xD6\xD0");
  // A malformed byte becomes U+FFFD, then "?".
  EXPECT_EQ(Utf8ToGbk("a\xFF" "b").Str(), "a?b");
  // A sequence cut short at the end loses nothing that follows it.
  EXPECT_EQ(Utf8ToGbk("\xE0" "A").Str(), "?A");
  EXPECT_EQ(Utf8ToGbk("x\xF0\x9F").Str(), "x?");
}

TEST(Utf16, HalvesRoundTrip) {
  const Bytes wide = TextToUtf16("\xE4\xB8\xAD");
  EXPECT_EQ(wide.Str(), std::string("\x2D\x4E\0\0", 4));
  EXPECT_EQ(Utf16ToText(wide, 936).Str(), "\xD6\xD0");
  // Conversion stops at the first zero unit.
  EXPECT_EQ(Utf16ToText(Bytes(std::string_view("a\0\0\0b\0", 6)), 936).Str(), "a");
  EXPECT_EQ(GbkToUtf8("\xD6\xD0" "a"), "\xE4\xB8\xAD" "a");
}

}  // namespace
}  // namespace lumivo

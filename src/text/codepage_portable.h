// The project's own code-page converter, with the results of Windows' MultiByteToWideChar
// and WideCharToMultiByte (flags 0, no default character) as Wine 8 gives them. Linux uses
// it for MultiByteToWide / WideToMultiByte (codepage.h); the Windows tests use it beside
// the system's functions to prove that the two agree.
//
// Code page 65001 is UTF-8; every other code page number means 936 (GBK).
//
// UTF-8 in: each malformed sequence becomes U+FFFD by Windows' rule (a lead byte and the
// continuation bytes that were accepted before the sequence went wrong make one U+FFFD:
// C0 80 gives two, E0 80 80 two, ED A0 80 two, F0 80 80 80 three, F5..FF one each). The
// end of the input ends a sequence like a byte that cannot continue it, as when Windows
// converts a text with its terminator. (Wine there also swallows the one byte after a
// final F0..F4, "F0 41" giving U+FFFD alone; that loses a character, so we keep the 41.)
// UTF-16 out to 936: one byte or pair per unit; "?" for what 936 lacks, so a surrogate
// pair gives "??"; best-fit look-alikes as Windows writes them.
// 936 in: a lead byte (81..FE) with any non-zero byte after it is one character, "?" when
// the pair has none; a lead byte at the end or before a zero byte is "?"; 80 is U+20AC
// and FF is U+F8F5.
#pragma once

#include <string>
#include <string_view>

namespace lumivo::portable {

std::u16string MultiByteToWide(unsigned codePage, std::string_view bytes);
std::string WideToMultiByte(unsigned codePage, std::u16string_view units);
// UTF-8 straight to code page 936, with the bytes of WideToMultiByte(936,
// MultiByteToWide(65001, utf8)).
std::string Utf8ToCodePage936(std::string_view utf8);

}  // namespace lumivo::portable

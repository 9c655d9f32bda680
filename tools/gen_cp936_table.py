#!/usr/bin/env python3
"""Writes src/text/cp936_table.inc: code page 936 as Windows converts it with
WideCharToMultiByte(936, 0, ..., no default character) and MultiByteToWideChar(936, 0).

Sources, all from Debian packages:
  * glibc's iconv ("CP936", package libc6), through ctypes: every character that
    converts both ways. Python's own codecs are not used.
  * The corrections below, where Windows (and Wine 8, which carries Microsoft's
    published tables) differs from glibc:
      1. The single byte 0xFF is U+F8F5 (a private-use character); glibc has no 0xFF.
      2. Every double-byte code without a character (lead 81..FE, trail 40..7E or
         80..FE) is a private-use character, U+E000 onwards, counted in this order:
         the user-defined areas AAA1..AFFE, F8A1..FEFE and A140..A7A0, then the
         remaining codes by value. glibc leaves all 2149 of them undefined.
      3. Best fit: with flags 0 Windows writes a look-alike for some characters that
         code page 936 lacks (A with grave as the code of a with grave, superscript
         two as "2", circled ideographs as the ideograph, ...). These one-way
         mappings are Microsoft's, not a rule; they are read from Wine's copy of the
         table (/usr/share/wine/nls/c_936.nls, package wine).
  The round-trip part of Wine's table is checked against glibc plus corrections 1
  and 2, so a difference nobody has listed here stops the generator.

Usage: gen_cp936_table.py [OUTPUT]   (default: src/text/cp936_table.inc beside this tool)
"""

import ctypes
import ctypes.util
import os
import struct
import sys

WINE_NLS = "/usr/share/wine/nls/c_936.nls"

# Correction 2: the user-defined areas, in the order in which they take private-use
# characters, as (lead range, trail range).
USER_DEFINED_AREAS = [
    ((0xAA, 0xAF), (0xA1, 0xFE)),
    ((0xF8, 0xFE), (0xA1, 0xFE)),
    ((0xA1, 0xA7), (0x40, 0xA0)),
]
FIRST_PRIVATE_USE = 0xE000
SINGLE_BYTE_FF = (0xFF, 0xF8F5)  # correction 1


class Iconv:
    def __init__(self, to_code, from_code):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self.cd = self.libc.iconv_open(to_code.encode(), from_code.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit("gen_cp936_table: glibc's iconv has no %s -> %s" % (from_code, to_code))
        self.out = ctypes.create_string_buffer(16)

    def __call__(self, data):
        """The converted bytes, or None when iconv refuses any part of `data`."""
        inbuf = ctypes.create_string_buffer(data, len(data))
        inptr = ctypes.c_void_p(ctypes.addressof(inbuf))
        inleft = ctypes.c_size_t(len(data))
        outptr = ctypes.c_void_p(ctypes.addressof(self.out))
        outleft = ctypes.c_size_t(len(self.out))
        self.libc.iconv(self.cd, None, None, None, None)  # reset the shift state
        r = self.libc.iconv(self.cd, ctypes.byref(inptr), ctypes.byref(inleft),
                            ctypes.byref(outptr), ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value:
            return None
        return self.out.raw[:len(self.out) - outleft.value]


def is_trail(b):
    return 0x40 <= b <= 0x7E or 0x80 <= b <= 0xFE


def glibc_tables():
    """(decode, encode): double-byte code -> unit, and unit (>= 0x80) -> code."""
    to_cp = Iconv("CP936", "UTF-16LE")
    from_cp = Iconv("UTF-16LE", "CP936")
    decode = {}
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if not is_trail(trail):
                continue
            units = from_cp(bytes([lead, trail]))
            if units is not None and len(units) == 2:
                decode[(lead << 8) | trail] = struct.unpack("<H", units)[0]
    encode = {}
    for unit in range(0x80, 0x10000):
        if 0xD800 <= unit <= 0xDFFF:
            continue
        code = to_cp(struct.pack("<H", unit))
        if code is not None:
            encode[unit] = int.from_bytes(code, "big")
    return decode, encode


def private_use_codes(decode):
    """Correction 2: the codes without a character, in the order they take U+E000..."""
    empty = [(l << 8) | t for l in range(0x81, 0xFF) for t in range(0x40, 0xFF)
             if is_trail(t) and ((l << 8) | t) not in decode]
    ordered = []
    for (l0, l1), (t0, t1) in USER_DEFINED_AREAS:
        ordered += [c for c in empty if l0 <= c >> 8 <= l1 and t0 <= c & 0xFF <= t1]
    taken = set(ordered)
    return ordered + [c for c in empty if c not in taken]


def wine_table():
    """(single-byte decode, double-byte decode, encode) from Wine's c_936.nls."""
    with open(WINE_NLS, "rb") as f:
        data = f.read()
    w = struct.unpack("<%dH" % (len(data) // 2), data)
    header = w[0]
    if w[1] != 936:
        sys.exit("gen_cp936_table: %s is not code page 936" % WINE_NLS)
    wide_table_at = header + w[header] + 1
    single = w[header + 1:header + 257]
    p = header + 257
    if w[p]:
        p += 256  # glyph table
    p += 1
    if not w[p]:
        sys.exit("gen_cp936_table: %s has no double-byte table" % WINE_NLS)
    offsets = w[p + 1:]  # after the count of ranges
    double = {}
    for lead in range(0x80, 0x100):  # offsets[0] is not a lead byte's
        if offsets[lead]:
            for trail in range(0x100):
                double[(lead << 8) | trail] = offsets[offsets[lead] + trail]
    encode = w[wide_table_at:wide_table_at + 0x10000]
    return single, double, encode


def build():
    decode, encode = glibc_tables()
    for n, code in enumerate(private_use_codes(decode)):
        decode[code] = FIRST_PRIVATE_USE + n
        encode[FIRST_PRIVATE_USE + n] = code
    encode[SINGLE_BYTE_FF[1]] = SINGLE_BYTE_FF[0]

    wine_single, wine_double, wine_encode = wine_table()
    problems = []
    for code, unit in sorted(wine_double.items()):
        if is_trail(code & 0xFF) and unit != 0x3F and decode.get(code) != unit:
            problems.append("decode %04X: Wine U+%04X, ours %s" % (code, unit, decode.get(code)))
    for code, unit in decode.items():
        if wine_double.get(code) != unit:
            problems.append("decode %04X: ours U+%04X, Wine %s" % (code, unit, wine_double.get(code)))
    for b in (0x80, SINGLE_BYTE_FF[0]):
        if encode.get(wine_single[b]) != b:
            problems.append("single byte %02X: Wine U+%04X" % (b, wine_single[b]))
    best_fit = 0
    for unit in range(0x80, 0x10000):
        code = wine_encode[unit]
        if unit in encode:
            if encode[unit] != code:
                problems.append("encode U+%04X: ours %04X, Wine %04X" % (unit, encode[unit], code))
        elif code != 0x3F:
            # Correction 3: what Wine writes for a unit glibc cannot convert must not
            # read back as that unit, or it would belong to the round-trip part above.
            back = wine_single[code] if code < 0x100 else wine_double.get(code)
            if back == unit:
                problems.append("encode U+%04X: Wine %04X round-trips, glibc lacks it" % (unit, code))
            encode[unit] = code
            best_fit += 1
    if problems:
        sys.exit("gen_cp936_table: glibc and Wine differ beyond the listed corrections:\n  "
                 + "\n  ".join(problems[:40]))
    return decode, encode, best_fit


def write(path, decode, encode):
    def rows(pairs):
        items = ["{0x%04X, 0x%04X}," % p for p in pairs]
        return "".join(" " + " ".join(items[i:i + 6]) + "\n" for i in range(0, len(items), 6))

    text = ("// Generated by tools/gen_cp936_table.py; do not edit.\n"
            "inline constexpr Pair kEncode[] = {\n" + rows(sorted(encode.items())) + "};\n"
            "inline constexpr Pair kDecode[] = {\n" + rows(sorted(decode.items())) + "};\n")
    tmp = path + ".tmp"
    with open(tmp, "w", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "text",
                                                               "cp936_table.inc")
    decode, encode, best_fit = build()
    write(out, decode, encode)
    print("gen_cp936_table: %d double-byte codes, %d units (%d best fit) -> %s"
          % (len(decode), len(encode), best_fit, os.path.normpath(out)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the skin file resources/skin/win8.she that jedata.dll reads.

The format (see skin/README.md): the four bytes ".SHE", then a text block of
ASCII lines ending in CR LF. The first line after the magic is "/1", the
format version. Every further line is empty, a comment starting with ";", or
"key=value" where a colour value is "#RRGGBB" and a metric is a decimal
number. The output depends on nothing but this script, so running it again
gives the same bytes.

  python3 tools/make_skin_file.py               writes resources/skin/win8.she
  python3 tools/make_skin_file.py --check FILE  exits 1 when FILE differs
"""

import argparse
import pathlib
import sys

# A light, flat palette: grey-white surfaces, a blue accent for focus, hover and
# the check mark. Groups and order are those of skin/skin_file.cpp.
SECTIONS = [
    ("Window surfaces: the client area of skinned top-level windows and dialogs,\n"
     "and the background behind labels, check boxes and read-only text.", [
        ("window.background", "#F3F3F3"),
        ("window.text", "#1F1F1F"),
        ("static.text", "#1F1F1F"),
        ("static.text.disabled", "#A0A0A0"),
    ]),
    ("Push buttons: face and border per state; the default button and the focused\n"
     "button get the accent border.", [
        ("button.face", "#FDFDFD"),
        ("button.face.hover", "#E5F1FB"),
        ("button.face.pressed", "#CCE4F7"),
        ("button.face.disabled", "#F0F0F0"),
        ("button.border", "#D0D0D0"),
        ("button.border.hover", "#3C8DD6"),
        ("button.border.pressed", "#2A6FB0"),
        ("button.border.focus", "#0067C0"),
        ("button.border.disabled", "#E0E0E0"),
        ("button.text", "#1F1F1F"),
        ("button.text.disabled", "#A0A0A0"),
    ]),
    ("Edit boxes: the field, its text and its one-pixel frame (accent while the\n"
     "box has the keyboard focus). Read-only boxes use edit.background.readonly.", [
        ("edit.background", "#FFFFFF"),
        ("edit.background.readonly", "#FAFAFA"),
        ("edit.background.disabled", "#F0F0F0"),
        ("edit.text", "#1F1F1F"),
        ("edit.text.disabled", "#A0A0A0"),
        ("edit.border", "#C8C8C8"),
        ("edit.border.hover", "#8A8A8A"),
        ("edit.border.focus", "#0067C0"),
    ]),
    ("Check boxes and radio buttons: the box, its frame and the mark. A checked\n"
     "box is filled with check.box.checked and the mark is drawn in check.mark.", [
        ("check.box", "#FFFFFF"),
        ("check.box.hover", "#F0F6FC"),
        ("check.box.checked", "#0067C0"),
        ("check.box.checked.hover", "#1975C5"),
        ("check.box.disabled", "#F0F0F0"),
        ("check.border", "#8A8A8A"),
        ("check.border.hover", "#3C8DD6"),
        ("check.border.disabled", "#C8C8C8"),
        ("check.mark", "#FFFFFF"),
        ("check.text", "#1F1F1F"),
        ("check.text.disabled", "#A0A0A0"),
    ]),
    ("Metrics, in pixels.", [
        ("corner.radius", "4"),
        ("button.border.width", "1"),
        ("check.size", "13"),
        ("check.gap", "5"),
        ("focus.width", "1"),
    ]),
]

MAGIC = b".SHE"
VERSION_LINE = "/1"


def build() -> bytes:
    lines = [VERSION_LINE,
             "; Lumivo skin \"win8\": flat light surfaces with a blue accent.",
             "; Written by tools/make_skin_file.py; read by jedata.dll.",
             ""]
    for comment, entries in SECTIONS:
        lines.extend("; " + part for part in comment.split("\n"))
        width = max(len(key) for key, _ in entries)
        lines.extend(f"{key.ljust(width)} = {value}" for key, value in entries)
        lines.append("")
    return MAGIC + "\r\n".join(lines).encode("ascii")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", metavar="FILE", help="compare FILE with the output")
    parser.add_argument("--out", default=None, help="where to write the skin file")
    args = parser.parse_args()
    data = build()
    if args.check:
        existing = pathlib.Path(args.check).read_bytes()
        if existing != data:
            print(f"{args.check} differs from tools/make_skin_file.py's output; "
                  "run the script to write it again", file=sys.stderr)
            return 1
        print(f"{args.check}: {len(data)} bytes, as generated")
        return 0
    out = pathlib.Path(args.out) if args.out else (
        pathlib.Path(__file__).resolve().parent.parent / "resources" / "skin" / "win8.she")
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(data)
    print(f"wrote {out} ({len(data)} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

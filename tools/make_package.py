#!/usr/bin/env python3
"""Writes a zip file from NAME=PATH pairs, the same bytes for the same inputs.

Names are stored as UTF-8 with the zip format's UTF-8 flag, so that Windows'
Explorer shows "使用说明.txt" correctly; every entry gets one fixed time.

  make_package.py OUT.zip NAME=PATH [NAME=PATH ...]
  make_package.py --check OUT.zip NAME=PATH [NAME=PATH ...]
      exits 1 unless OUT.zip holds exactly these entries, in this order, each
      with its file's bytes and every non-ASCII name flagged as UTF-8
"""

import pathlib
import sys
import zipfile

FIXED_TIME = (2024, 1, 1, 0, 0, 0)


UTF8_FLAG = 0x800


def check(out: pathlib.Path, entries: list) -> int:
    problems = []
    with zipfile.ZipFile(out) as archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        wanted = [name for name, _ in entries]
        if names != wanted:
            problems.append(f"entries {names}, expected {wanted}")
        for info, (name, source) in zip(infos, entries):
            if archive.read(info) != source.read_bytes():
                problems.append(f"{name} differs from {source}")
            if not name.isascii() and not info.flag_bits & UTF8_FLAG:
                problems.append(f"{name} is not flagged as UTF-8")
    for problem in problems:
        print(f"{out}: {problem}", file=sys.stderr)
    if not problems:
        print(f"{out}: " + ", ".join(f"{info.filename} ({info.file_size} bytes)" for info in infos))
    return 1 if problems else 0


def main(argv: list[str]) -> int:
    checking = len(argv) > 1 and argv[1] == "--check"
    if checking:
        argv = argv[:1] + argv[2:]
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out = pathlib.Path(argv[1])
    entries = []
    for pair in argv[2:]:
        name, sep, path = pair.partition("=")
        if not sep or not name or not path:
            print(f"make_package: expected NAME=PATH, got {pair!r}", file=sys.stderr)
            return 2
        source = pathlib.Path(path)
        if not source.is_file():
            print(f"make_package: {path} does not exist", file=sys.stderr)
            return 1
        entries.append((name, source))
    if checking:
        return check(out, entries)
    partial = out.with_name(out.name + ".partial")
    with zipfile.ZipFile(partial, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, source in entries:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, source.read_bytes())
    partial.replace(out)
    print(f"wrote {out}: " + ", ".join(name for name, _ in entries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

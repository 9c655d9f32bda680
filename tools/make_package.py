#!/usr/bin/env python3
"""Writes a zip file from NAME=PATH pairs, the same bytes for the same inputs.

Names are stored as UTF-8 with the zip format's UTF-8 flag, so that Windows'
Explorer shows "使用说明.txt" correctly; every entry gets one fixed time.

  make_package.py OUT.zip NAME=PATH [NAME=PATH ...]
"""

import pathlib
import sys
import zipfile

FIXED_TIME = (2024, 1, 1, 0, 0, 0)


def main(argv: list[str]) -> int:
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

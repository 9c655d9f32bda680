#!/usr/bin/python3
"""Prints a song file's ID3v2 tag as one JSON object, read by mutagen (python3-mutagen),
not by the writer under test:

  {"version": [2, 4, 0], "size": BYTES OF THE TAG, "frames": {KEY: {...}}}

Each frame has "encoding" (0 Latin-1, 1 UTF-16, 3 UTF-8; absent for URLs) and its
"text", "url" or "people". "size" is 0 and "frames" empty when the file has no tag.
"""
import json
import sys

import mutagen.id3


def frame_value(frame):
    value = {}
    if hasattr(frame, "encoding"):
        value["encoding"] = int(frame.encoding)
    if hasattr(frame, "people"):
        value["people"] = [list(pair) for pair in frame.people]
    elif hasattr(frame, "url"):
        value["url"] = frame.url
    elif isinstance(frame.text, str):
        value["text"] = frame.text
    else:
        value["text"] = [str(t) for t in frame.text]
    return value


def main():
    try:
        tag = mutagen.id3.ID3(sys.argv[1])
    except mutagen.id3.ID3NoHeaderError:
        print(json.dumps({"version": [], "size": 0, "frames": {}}))
        return
    frames = {key: frame_value(frame) for key, frame in tag.items()}
    print(json.dumps({"version": list(tag.version), "size": tag.size, "frames": frames},
                     ensure_ascii=False))


if __name__ == "__main__":
    main()

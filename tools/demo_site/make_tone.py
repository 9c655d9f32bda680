#!/usr/bin/env python3
"""Writes a short WAV file of a soft two-note chime: the sound that every demo song's MP3
is encoded from at build time (lame makes the MP3; see tools/CMakeLists.txt).

  make_tone.py OUT.wav
"""
import math
import struct
import sys
import wave

RATE = 44100
SECONDS = 3.0
NOTES = (440.0, 554.37)  # A4, then C#5


def samples():
    count = int(RATE * SECONDS)
    half = count // 2
    for i in range(count):
        frequency = NOTES[0] if i < half else NOTES[1]
        t = (i % half) / RATE
        envelope = math.exp(-2.5 * t)  # each note fades like a struck bell
        yield int(12000 * envelope * math.sin(2 * math.pi * frequency * t))


def main():
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", s) for s in samples()))


if __name__ == "__main__":
    main()

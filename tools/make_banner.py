#!/usr/bin/python3
"""Draws the main window's banner, resources/banner.jpg: 400 x 90 pixels, and the
Linux program's icon, resources/lumivo.png: the banner's note on its blue, 256 x 256.

Made only from text, colours and simple shapes with the WenQuanYi Micro Hei
font (Debian's fonts-wqy-microhei), so the picture is our own. The drawing
uses no randomness and the JPEG carries no time stamp or metadata: with the
same Pillow and font the bytes come out the same every time.

  /usr/bin/python3 tools/make_banner.py [--out FILE] [--icon FILE]   (Debian's Python, which has Pillow)
"""

import argparse
import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 400, 90
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
TOP = (22, 84, 156)       # deep blue at the top edge
BOTTOM = (44, 132, 214)   # lighter blue at the bottom edge
ACCENT = (255, 196, 64)   # amber note and underline
WHITE = (255, 255, 255)
PALE = (214, 232, 250)


def gradient(draw: ImageDraw.ImageDraw) -> None:
    for y in range(HEIGHT):
        t = y / (HEIGHT - 1)
        colour = tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))
        draw.line([(0, y), (WIDTH - 1, y)], fill=colour)


def waves(draw: ImageDraw.ImageDraw) -> None:
    # Faint concentric arcs at the right: a sound wave leaving the note.
    for i, r in enumerate(range(18, 140, 16)):
        shade = tuple(min(255, c + 26 - i * 2) for c in BOTTOM)
        draw.arc([330 - r, 45 - r, 330 + r, 45 + r], start=-60, end=60, fill=shade, width=2)


def note(draw: ImageDraw.ImageDraw, x: int, y: int) -> None:
    # A beamed pair of eighth notes, drawn from ellipses and lines.
    draw.ellipse([x, y + 34, x + 15, y + 45], fill=ACCENT)
    draw.ellipse([x + 26, y + 28, x + 41, y + 39], fill=ACCENT)
    draw.line([(x + 14, y + 39), (x + 14, y + 6)], fill=ACCENT, width=3)
    draw.line([(x + 40, y + 33), (x + 40, y)], fill=ACCENT, width=3)
    draw.polygon([(x + 13, y + 6), (x + 41, y), (x + 41, y + 7), (x + 13, y + 13)], fill=ACCENT)


def icon(path: pathlib.Path) -> None:
    # The note drawn at the banner's scale on a rounded square, then scaled up smoothly.
    size = 64
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).rounded_rectangle([2, 2, size - 3, size - 3], radius=12, fill=255)
    sky = Image.new("RGB", (size, size))
    sky_draw = ImageDraw.Draw(sky)
    for y in range(size):
        t = y / (size - 1)
        sky_draw.line([(0, y), (size - 1, y)],
                      fill=tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)))
    image.paste(sky, (0, 0), mask)
    note(draw, 11, 9)
    image = image.resize((256, 256), Image.LANCZOS)
    path.parent.mkdir(parents=True, exist_ok=True)
    image.save(path, "PNG", optimize=False)
    print(f"wrote {path} ({path.stat().st_size} bytes, 256x256)")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=str(
        pathlib.Path(__file__).resolve().parent.parent / "resources" / "banner.jpg"))
    parser.add_argument("--icon", default=str(
        pathlib.Path(__file__).resolve().parent.parent / "resources" / "lumivo.png"))
    args = parser.parse_args()

    image = Image.new("RGB", (WIDTH, HEIGHT))
    draw = ImageDraw.Draw(image)
    gradient(draw)
    waves(draw)
    note(draw, 18, 20)

    title = ImageFont.truetype(FONT, 30, index=0)
    subtitle = ImageFont.truetype(FONT, 13, index=0)
    draw.text((76, 14), "Lumivo", font=title, fill=WHITE)
    lumivo_width = draw.textlength("Lumivo", font=title)
    draw.text((76 + lumivo_width + 8, 22), "下载信息分析工具", font=ImageFont.truetype(FONT, 20, index=0),
              fill=WHITE)
    draw.line([(78, 56), (300, 56)], fill=ACCENT, width=2)
    draw.text((78, 63), "原创 · 翻唱 · 伴奏  歌曲信息一键获取", font=subtitle, fill=PALE)

    out = pathlib.Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    # Baseline JPEG, fixed quality, no EXIF, ICC or JFIF density tricks.
    image.save(out, "JPEG", quality=92, optimize=False, progressive=False, subsampling=0)
    print(f"wrote {out} ({out.stat().st_size} bytes, {WIDTH}x{HEIGHT})")
    icon(pathlib.Path(args.icon))
    return 0


if __name__ == "__main__":
    sys.exit(main())

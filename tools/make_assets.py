#!/usr/bin/env python3
"""Generates the shipped pictures: the background texture and the samples in assets/Images.

Standard library only. BMP and PNG are written here; the JPEG and the GIF are converted
from generated PNGs with ImageMagick's `convert`. Every picture is computed, none is
derived from an outside file, and the output is the same on every run.

    python3 tools/make_assets.py [--out assets]
"""

import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# ---------------------------------------------------------------------------------------
# writers


def write_png(path, width, height, rows, alpha):
    """rows: list of rows, each a list of (r, g, b) or (r, g, b, a) tuples."""
    colour_type = 6 if alpha else 2
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for px in row:
            raw.extend(px[:4] if alpha else px[:3])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def write_bmp(path, width, height, rows, bits, fourth=None):
    """24- or 32-bit BI_RGB BMP with a BITMAPINFOHEADER, rows stored bottom-up.

    For 32 bits the fourth byte of each pixel is fourth(px): the pixel's alpha for a file
    that carries alpha, 0 for the common kind that leaves it unused."""
    bpp = bits // 8
    stride = (width * bpp + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for px in row:
            line.extend((px[2], px[1], px[0]))
            if bpp == 4:
                line.append(fourth(px))
        line.extend(b"\0" * (stride - len(line)))
        pixels.extend(line)
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


# ---------------------------------------------------------------------------------------
# drawing helpers


def hash01(*v):
    """Deterministic pseudo-random value in [0, 1) from integers."""
    h = 2166136261
    for x in v:
        h ^= x & 0xFFFFFFFF
        h = (h * 16777619) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 0x5BD1E995) & 0xFFFFFFFF
        h ^= h >> 15
    return h / 2**32


def clamp8(v):
    return max(0, min(255, int(round(v))))


def coverage(inside, x, y, n=4):
    """Fraction of pixel (x, y) covered by the shape `inside(px, py)`, n x n samples."""
    hit = 0
    for sy in range(n):
        for sx in range(n):
            if inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n):
                hit += 1
    return hit / (n * n)


def blend(under, over, a):
    return tuple(u + (o - u) * a for u, o in zip(under, over))


def in_polygon(pts, x, y):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


# ---------------------------------------------------------------------------------------
# the pictures


def texture():
    """64 x 64 linen: per-thread shading across and down, fine grain, and a faint
    four-petal motif in the middle of the tile so the repetition stays visible."""
    n = 64
    base = (226, 219, 203)
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            weft = (hash01(1, y) - 0.5) * 9
            warp = (hash01(2, x) - 0.5) * 9
            weave = 2.0 if (x + y) % 2 else -2.0
            grain = (hash01(3, x, y) - 0.5) * 5
            dx, dy = x - 31.5, y - 31.5
            r = math.hypot(dx, dy)
            ang = math.atan2(dy, dx)
            petal = 9.5 * (0.55 + 0.45 * math.cos(4 * ang))
            motif = -11.0 * max(0.0, min(1.0, petal - r + 0.5))
            ring = -5.0 * max(0.0, 1.0 - abs(r - 14.0))
            v = weft + warp + weave + grain + motif + ring
            row.append((clamp8(base[0] + v), clamp8(base[1] + v), clamp8(base[2] + v * 1.1)))
        rows.append(row)
    return n, n, rows


def shape_on_white():
    """120 x 80: a red arrow pointing right and a blue disc top-left, anti-aliased, on
    pure white. Left and right differ, so mirroring shows; the bottom-left pixel is white."""
    w, h = 120, 80
    white = (255, 255, 255)
    arrow = [(14, 38), (62, 38), (62, 18), (106, 50), (62, 72), (62, 56), (14, 56)]
    red = (214, 38, 40)
    blue = (36, 84, 200)
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            px = white
            a = coverage(lambda u, v: in_polygon(arrow, u, v), x, y)
            px = blend(px, red, a)
            d = coverage(lambda u, v: (u - 24) ** 2 + (v - 20) ** 2 <= 13 ** 2, x, y)
            px = blend(px, blue, d)
            row.append(tuple(clamp8(c) for c in px))
        rows.append(row)
    assert rows[h - 1][0] == white
    return w, h, rows


def landscape(w, h):
    """Sky, sun and two rows of hills; used for the 24-bit BMP and the JPEG."""
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            t = y / h
            px = (90 + 110 * t, 150 + 70 * t, 235 - 20 * t)
            sun = coverage(lambda u, v: (u - w * 0.75) ** 2 + (v - h * 0.25) ** 2 <= (h * 0.12) ** 2, x, y)
            px = blend(px, (255, 214, 90), sun)
            far = coverage(lambda u, v: v > h * (0.58 - 0.10 * math.sin(u / w * 5.0 + 0.7)), x, y)
            px = blend(px, (96, 140, 96), far)
            near = coverage(lambda u, v: v > h * (0.75 - 0.08 * math.sin(u / w * 9.0 + 2.0)), x, y)
            px = blend(px, (52, 112, 48), near)
            row.append(tuple(clamp8(c) for c in px))
        rows.append(row)
    return w, h, rows


def alpha_disc():
    """96 x 96 with alpha: a disc fading out towards its rim and a half-transparent bar.
    Fully transparent pixels are stored as all-zero bytes, as alpha-aware writers do."""
    n = 96
    orange = (250, 170, 20)
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            r = math.hypot(x + 0.5 - 40, y + 0.5 - 40)
            a = max(0.0, min(1.0, (36 - r) / 36)) ** 0.7
            c = (40 + 150 * x / n, 180 - 100 * y / n, 220)
            if 64 <= x < 88 and 8 <= y < 88:
                c = blend(c, orange, 0.5) if a > 0 else orange
                a = max(a, 0.5)
            px = tuple(clamp8(v) for v in c) + (clamp8(a * 255),)
            row.append(px if px[3] else (0, 0, 0, 0))
        rows.append(row)
    return n, n, rows


def black_and_colours():
    """80 x 64: a colour wash with pure black squares and a black frame. Stored as 32 bits
    with every fourth byte 0: such files show opaque, their pure black pixels transparent."""
    w, h = 80, 64
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            c = (clamp8(250 - 2 * y), clamp8(60 + 2 * x), clamp8(120 + x + y // 2))
            frame = x < 3 or y < 3 or x >= w - 3 or y >= h - 3
            square = (x // 10 + y // 10) % 3 == 0 and 10 <= x < 70 and 10 <= y < 54
            row.append((0, 0, 0) if frame or square else c)
        rows.append(row)
    return w, h, rows


def star():
    """72 x 72 RGBA: a five-pointed star with soft edges on a fully transparent background."""
    n = 72
    cx = cy = 36
    pts = []
    for i in range(10):
        ang = -math.pi / 2 + i * math.pi / 5
        rad = 33 if i % 2 == 0 else 14
        pts.append((cx + rad * math.cos(ang), cy + rad * math.sin(ang)))
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            a = coverage(lambda u, v: in_polygon(pts, u, v), x, y)
            g = 150 + 80 * (y / n)
            row.append((250, clamp8(g), 40, clamp8(a * 255)))
        rows.append(row)
    return n, n, rows


def badge():
    """64 x 48: flat-coloured rings and stripes, few colours, for the GIF."""
    w, h = 64, 48
    cols = [(250, 250, 250), (230, 60, 70), (40, 120, 210), (250, 200, 40), (30, 30, 30)]
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r = math.hypot(x - 20, y - 24)
            if r < 18:
                c = cols[1 + int(r // 6) % 3]
            elif x > 42 and (y // 6) % 2 == 0:
                c = cols[4]
            else:
                c = cols[0]
            row.append(c)
        rows.append(row)
    return w, h, rows


# ---------------------------------------------------------------------------------------


def convert_with_magick(png_path, out_path, args):
    tool = shutil.which("convert")
    if not tool:
        sys.exit("make_assets: ImageMagick's convert is needed for the JPEG and the GIF")
    subprocess.run([tool, png_path, "-strip", *args, out_path], check=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
    out = os.path.abspath(ap.parse_args().out)
    images = os.path.join(out, "Images")
    os.makedirs(images, exist_ok=True)

    w, h, rows = texture()
    write_bmp(os.path.join(out, "backTexture_01.bmp"), w, h, rows, 24)

    w, h, rows = shape_on_white()
    write_png(os.path.join(images, "arrow_on_white.png"), w, h, rows, alpha=False)

    w, h, rows = landscape(128, 96)
    write_bmp(os.path.join(images, "landscape_24bit.bmp"), w, h, rows, 24)

    w, h, rows = alpha_disc()
    write_bmp(os.path.join(images, "disc_32bit_alpha.bmp"), w, h, rows, 32, fourth=lambda px: px[3])

    w, h, rows = black_and_colours()
    write_bmp(os.path.join(images, "squares_32bit_noalpha.bmp"), w, h, rows, 32, fourth=lambda px: 0)

    w, h, rows = star()
    write_png(os.path.join(images, "star_transparent.png"), w, h, rows, alpha=True)

    with tempfile.TemporaryDirectory() as tmp:
        w, h, rows = landscape(160, 120)
        src = os.path.join(tmp, "landscape.png")
        write_png(src, w, h, rows, alpha=False)
        convert_with_magick(src, os.path.join(images, "landscape.jpg"), ["-quality", "85", "-sampling-factor", "2x2"])

        w, h, rows = badge()
        src = os.path.join(tmp, "badge.png")
        write_png(src, w, h, rows, alpha=False)
        convert_with_magick(src, os.path.join(images, "badge.gif"), ["-colors", "16"])

    for name in sorted(os.listdir(images)):
        print(f"{os.path.join(images, name)}: {os.path.getsize(os.path.join(images, name))} bytes")


if __name__ == "__main__":
    main()

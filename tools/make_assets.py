#!/usr/bin/env python3
"""Generates the shipped pictures: the background texture, the samples in assets/Images and
the program's icon in assets/icon (a scalable SVG and 48 and 256 px PNGs drawn from the same
shapes).

Standard library only. BMP, PNG and SVG are written here; the JPEG and the GIF are converted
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
# the icon: a picture on the linen, selected (dotted outline, eight grab handles), as the
# program shows one. Shapes on a 256-unit square, painted in order; each is
# (kind, fill, geometry) with kind "rect" (x, y, w, h, corner radius), "circle" (cx, cy, r)
# or "polygon" (points).

ICON_UNITS = 256


def icon_shapes():
    linen, rim = (226, 219, 203), (150, 138, 116)
    shapes = [("rect", rim, (8, 8, 240, 240, 44)), ("rect", linen, (14, 14, 228, 228, 38))]
    x0, y0, w, h = 52, 68, 152, 116
    shapes.append(("rect", (120, 178, 236), (x0, y0, w, h, 0)))
    shapes.append(("circle", (255, 214, 90), (x0 + 112, y0 + 32, 15)))
    for base, amp, freq, phase, colour in ((0.58, 0.12, 5.0, 0.7, (96, 150, 96)), (0.76, 0.09, 9.0, 2.0, (52, 112, 48))):
        top = [(x0 + i * w / 24, y0 + h * (base - amp * math.sin(i / 24 * freq + phase))) for i in range(25)]
        shapes.append(("polygon", colour, top + [(x0 + w, y0 + h), (x0, y0 + h)]))
    black, white = (24, 24, 24), (255, 255, 255)
    # The dotted outline, on the picture's edge pixels.
    dash, t = 8, 3
    for i in range(0, w, 2 * dash):
        shapes.append(("rect", black, (x0 + i, y0, min(dash, w - i), t, 0)))
        shapes.append(("rect", black, (x0 + i, y0 + h - t, min(dash, w - i), t, 0)))
    for i in range(0, h, 2 * dash):
        shapes.append(("rect", black, (x0, y0 + i, t, min(dash, h - i), 0)))
        shapes.append(("rect", black, (x0 + w - t, y0 + i, t, min(dash, h - i), 0)))
    r, b, cx, cy, hs, ring = x0 + w, y0 + h, x0 + w // 2, y0 + h // 2, 20, 4
    for ax, ay in ((x0, y0), (cx, y0), (r, y0), (r, cy), (r, b), (cx, b), (x0, b), (x0, cy)):
        shapes.append(("rect", black, (ax - hs // 2, ay - hs // 2, hs, hs, 0)))
        shapes.append(("rect", white, (ax - hs // 2 + ring, ay - hs // 2 + ring, hs - 2 * ring, hs - 2 * ring, 0)))
    return shapes


def shape_polygon(kind, geom):
    """The shape's outline as points, for rasterising."""
    if kind == "polygon":
        return geom
    if kind == "circle":
        cx, cy, rad = geom
        return [(cx + rad * math.cos(2 * math.pi * i / 96), cy + rad * math.sin(2 * math.pi * i / 96)) for i in range(96)]
    x, y, w, h, rad = geom
    if not rad:
        return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    pts = []
    for (cx, cy), start in (((x + w - rad, y + rad), -90), ((x + w - rad, y + h - rad), 0),
                            ((x + rad, y + h - rad), 90), ((x + rad, y + rad), 180)):
        for i in range(17):
            a = math.radians(start + 90 * i / 16)
            pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
    return pts


def icon_svg(shapes):
    def fmt(v):
        return f"{v:.2f}".rstrip("0").rstrip(".")

    def colour(c):
        return "#%02x%02x%02x" % c
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{ICON_UNITS}" height="{ICON_UNITS}" '
             f'viewBox="0 0 {ICON_UNITS} {ICON_UNITS}">']
    for kind, fill, geom in shapes:
        if kind == "rect":
            x, y, w, h, rad = geom
            corner = f' rx="{rad}"' if rad else ""
            lines.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}"{corner} fill="{colour(fill)}"/>')
        elif kind == "circle":
            cx, cy, rad = geom
            lines.append(f'  <circle cx="{cx}" cy="{cy}" r="{rad}" fill="{colour(fill)}"/>')
        else:
            pts = " ".join(f"{fmt(px)},{fmt(py)}" for px, py in geom)
            lines.append(f'  <polygon points="{pts}" fill="{colour(fill)}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def icon_raster(shapes, size, ss):
    """RGBA rows at size x size: every shape filled on an ss x ss grid of samples a pixel, the
    samples averaged (transparent outside the shapes)."""
    n = size * ss
    scale = n / ICON_UNITS
    chans = [bytearray(n * n) for _ in range(4)]
    for kind, fill, geom in shapes:
        pts = [(px * scale, py * scale) for px, py in shape_polygon(kind, geom)]
        edges = list(zip(pts, pts[1:] + pts[:1]))
        ys = [p[1] for p in pts]
        for row in range(max(0, math.floor(min(ys))), min(n, math.ceil(max(ys)) + 1)):
            yc = row + 0.5
            xs = sorted(xa + (yc - ya) * (xb - xa) / (yb - ya)
                        for (xa, ya), (xb, yb) in edges if (ya > yc) != (yb > yc))
            for xa, xb in zip(xs[0::2], xs[1::2]):
                s, e = max(0, math.ceil(xa - 0.5)), min(n, math.ceil(xb - 0.5))
                if e > s:
                    for ch, v in zip(chans, (*fill, 255)):
                        ch[row * n + s:row * n + e] = bytes((v,)) * (e - s)
    r, g, b, a = chans
    rows = []
    for y in range(size):
        out = []
        for x in range(size):
            sa = sr = sg = sb = 0
            for sy in range(y * ss, (y + 1) * ss):
                base = sy * n + x * ss
                for i in range(base, base + ss):
                    al = a[i]
                    sa += al
                    sr += r[i] * al
                    sg += g[i] * al
                    sb += b[i] * al
            if sa == 0:
                out.append((0, 0, 0, 0))
            else:
                out.append((clamp8(sr / sa), clamp8(sg / sa), clamp8(sb / sa), clamp8(sa / (ss * ss))))
        rows.append(out)
    return rows


def write_icon(folder):
    os.makedirs(folder, exist_ok=True)
    shapes = icon_shapes()
    with open(os.path.join(folder, "kaResize.svg"), "w") as f:
        f.write(icon_svg(shapes))
    for size, ss in ((48, 8), (256, 4)):
        write_png(os.path.join(folder, f"kaResize-{size}.png"), size, size, icon_raster(shapes, size, ss), alpha=True)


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

    write_icon(os.path.join(out, "icon"))

    for folder in (images, os.path.join(out, "icon")):
        for name in sorted(os.listdir(folder)):
            print(f"{os.path.join(folder, name)}: {os.path.getsize(os.path.join(folder, name))} bytes")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes hostile picture files for the corpus runner (BMP, PNG, JPEG, GIF, WebP, TIFF): bombs in each format (headers that
claim huge sizes, small compressed files that decode huge), lying headers, truncations, and
things that are no regular file (a FIFO, a folder, a link to /dev/zero).

Standard library only; the output is the same on every run. The folder is emptied first.
--small leaves out the files that decode to pictures near the size limit (or start to), which
cost a gigabyte or more and seconds each.

    python3 tools/make_hostile.py [--small] OUTDIR
"""

import os
import shutil
import struct
import sys
import zlib

LIMIT_SIDE = 16384  # 16384 x 16384 x 4 bytes is the largest picture the program accepts


# ---------------------------------------------------------------------------------------
# BMP


def bmp(width, height, bpp, compression=0, palette=b"", data=b"", colours=None, offset=None,
        header_size=40, masks=b""):
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bpp, compression, len(data),
                       2835, 2835, len(palette) // 4 if colours is None else colours, 0)
    head_len = 14 + len(info) + len(masks) + len(palette)
    off = head_len if offset is None else offset
    return b"BM" + struct.pack("<IHHI", head_len + len(data), 0, 0, off) + info + masks + palette + data


def os2_bmp(width, height, bpp, compression, data):
    # OS/2 2.x header: 64 bytes, the first 40 laid out as the Windows one.
    info = struct.pack("<IiiHHIIiiII", 64, width, height, 1, bpp, compression, len(data), 0, 0, 0, 0)
    info += bytes(24)
    return b"BM" + struct.pack("<IHHI", 14 + 64 + len(data), 0, 0, 14 + 64) + info + data


def grey_palette(n):
    return b"".join(bytes((i * 255 // max(1, n - 1),) * 3 + (0,)) for i in range(n))


def small_bmp():
    w, h = 16, 16
    row = b"".join(bytes((x * 16, 0, 255 - x * 16)) for x in range(w))
    return bmp(w, h, 24, data=row * h)


# ---------------------------------------------------------------------------------------
# PNG


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, colour_type, idat, depth=8):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b"")


def flat_png(width, height):
    """Grey, one byte a pixel, every pixel 0: a few hundred KiB that decode to width x height."""
    z = zlib.compressobj(9)
    row = bytes(1 + width)  # filter byte 0, then the pixels
    parts = [z.compress(row) for _ in range(height)]
    parts.append(z.flush())
    return png(width, height, 0, b"".join(parts))


def small_png():
    w, h = 16, 16
    raw = b"".join(b"\x00" + b"".join(bytes((x * 16, y * 16, 128)) for x in range(w)) for y in range(h))
    return png(w, h, 2, zlib.compress(raw, 9))


# ---------------------------------------------------------------------------------------
# JPEG


def jpeg_segment(marker, data):
    return b"\xff" + bytes((marker,)) + struct.pack(">H", len(data) + 2) + data


def flat_jpeg(width, height, scan=None):
    """Baseline grey JPEG whose Huffman tables hold one code each ('0' for a DC difference of 0,
    '0' for end of block), so every 8 x 8 block is two bits: 16000 x 16000 is under 1 MiB."""
    dqt = jpeg_segment(0xDB, b"\x00" + bytes([1] * 64))
    sof = jpeg_segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    one_code = bytes([1] + [0] * 15) + b"\x00"
    dht = jpeg_segment(0xC4, b"\x00" + one_code + b"\x10" + one_code)
    sos = jpeg_segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    if scan is None:
        blocks = ((width + 7) // 8) * ((height + 7) // 8)
        scan = bytes((blocks * 2 + 7) // 8)
    return b"\xff\xd8" + dqt + sof + dht + sos + scan + b"\xff\xd9"


# ---------------------------------------------------------------------------------------
# GIF


class LsbBits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, width):
        self.acc |= code << self.n
        self.n += width
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def bytes(self):
        return bytes(self.out) + (bytes((self.acc,)) if self.n else b"")


def flat_lzw(pixels, min_size=2):
    """LZW codes of `pixels` copies of colour 0: the k-th code after a clear stands for a run of
    k pixels, so the runs grow until the table is full and a clear starts over."""
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    bits = LsbBits()
    bits.put(clear, min_size + 1)
    left = pixels
    while left > 0:
        k = 0  # codes sent since the clear
        free = eoi + 1  # the encoder's next table entry
        while left > 0 and free < 4096:
            k += 1
            run = min(k, left)
            code = 0 if run == 1 else eoi + run - 1
            seen = eoi + 1 + max(0, k - 2)  # the decoder's next entry when it reads this code
            bits.put(code, min(12, max(min_size + 1, seen.bit_length())))
            left -= run
            if left > 0:
                free += 1
        if left > 0:
            bits.put(clear, 12 if free >= 4096 else min(12, max(min_size + 1, (free - 1).bit_length())))
    last = eoi + 1 + max(0, k - 1)
    bits.put(eoi, min(12, max(min_size + 1, last.bit_length())))
    return bits.bytes()


def gif_blocks(data):
    return b"".join(bytes((len(data[i:i + 255]),)) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\x00"


def gif(screen_w, screen_h, frame_w, frame_h, lzw, min_size=2):
    palette = b"\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00\x00\xff"
    head = b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, 0x81, 0, 0) + palette
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, frame_w, frame_h, 0) + bytes((min_size,)) + gif_blocks(lzw)
    return head + frame + b"\x3b"


def flat_gif(width, height):
    return gif(width, height, width, height, flat_lzw(width * height))


# ---------------------------------------------------------------------------------------
# WebP


def riff_webp(chunks):
    body = b"WEBP" + b"".join(kind + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")
                              for kind, data in chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


class LsbWriter(LsbBits):
    pass


def flat_webp(width, height, alpha=255):
    """Lossless WebP whose five prefix codes hold one symbol each, so a pixel costs no bit at all:
    a few dozen bytes for any size up to 16384 x 16384."""
    bits = LsbWriter()
    bits.put(0x2F, 8)
    bits.put(width - 1, 14)
    bits.put(height - 1, 14)
    bits.put(1, 1)  # alpha used
    bits.put(0, 3)  # version
    bits.put(0, 1)  # no transform
    bits.put(0, 1)  # no colour cache
    bits.put(0, 1)  # no meta prefix codes
    for symbol in (0, 0, 0, alpha, 0):  # green, red, blue, alpha, distance
        bits.put(1, 1)  # simple code
        bits.put(0, 1)  # one symbol
        bits.put(1, 1)  # of eight bits
        bits.put(symbol, 8)
    return riff_webp([(b"VP8L", bits.bytes())])


def vp8x_webp(width, height):
    """An extended header claiming a canvas of width x height (up to 2^24 each), and no image."""
    flags = struct.pack("<I", 0x10)[:4]
    size = struct.pack("<I", width - 1)[:3] + struct.pack("<I", height - 1)[:3]
    return riff_webp([(b"VP8X", flags + size)])


# ---------------------------------------------------------------------------------------
# TIFF


def tiff(width, height, samples, strips, compression=1, extra=(), data=b"", ifd_next=0):
    """Little-endian baseline TIFF, 8 bits a sample, one strip per entry of `strips`
    ((offset, count) pairs; None puts them on `data`)."""
    entries = []
    if strips is None:
        strips = [(8, len(data))]
    def entry(tag, kind, values):
        return (tag, kind, values)
    entries.append(entry(256, 4, [width]))
    entries.append(entry(257, 4, [height]))
    entries.append(entry(258, 3, [8] * samples))
    entries.append(entry(259, 3, [compression]))
    entries.append(entry(262, 3, [2 if samples >= 3 else 1]))
    entries.append(entry(273, 4, [o for o, _ in strips]))
    entries.append(entry(277, 3, [samples]))
    entries.append(entry(278, 4, [height]))
    entries.append(entry(279, 4, [c for _, c in strips]))
    entries.extend(extra)
    entries.sort()
    head = b"II*\x00" + struct.pack("<I", 8 + len(data) + (len(data) & 1))
    body = data + (b"\x00" if len(data) & 1 else b"")
    ifd_at = 8 + len(body)
    out_of_line = b""
    table = b""
    tail_at = ifd_at + 2 + 12 * len(entries) + 4
    for tag, kind, values in entries:
        size = {3: 2, 4: 4}[kind]
        packed = struct.pack("<" + ("H" if kind == 3 else "I") * len(values), *values)
        if len(packed) <= 4:
            table += struct.pack("<HHI", tag, kind, len(values)) + packed.ljust(4, b"\x00")
        else:
            table += struct.pack("<HHII", tag, kind, len(values), tail_at + len(out_of_line))
            out_of_line += packed
    return head + body + struct.pack("<H", len(entries)) + table + struct.pack("<I", ifd_next) + out_of_line


def small_tiff():
    w, h = 16, 16
    data = b"".join(bytes((x * 16, y * 16, 128)) for y in range(h) for x in range(w))
    return tiff(w, h, 3, None, data=data)


def flat_tiff(width, height):
    """Grey, deflated, every pixel 0: a few hundred KiB that decode to width x height."""
    z = zlib.compressobj(9)
    row = bytes(width)
    data = b"".join(z.compress(row) for _ in range(height)) + z.flush()
    return tiff(width, height, 1, None, compression=8, data=data)


# ---------------------------------------------------------------------------------------


# Files that decode, or start decoding, a picture near the size limit.
BIG = {"bmp_rle8_bomb.bmp", "bmp_rle4_bomb.bmp", "bmp_rle8_bomb_bad_end.bmp", "bmp_rle4_bad_start.bmp",
       "bmp_os2_rle24_bomb.bmp", "bmp_32bit_at_limit_truncated.bmp", "png_flat_16000.png", "jpg_flat_16000.jpg",
       "gif_flat_16000.gif", "webp_flat_16384.webp", "webp_flat_16384_transparent.webp", "tif_flat_16000.tif"}


def files(small):
    for name, data in all_files():
        if not (small and name in BIG):
            yield name, data


def all_files():
    big_w, big_h = LIMIT_SIDE, LIMIT_SIDE - 1  # just under the limit
    end_of_bitmap = b"\x00\x01"
    yield "bmp_rle8_bomb.bmp", bmp(big_w, big_h, 8, 1, grey_palette(256), end_of_bitmap)
    yield "bmp_rle4_bomb.bmp", bmp(big_w, big_h, 4, 2, grey_palette(16), end_of_bitmap)
    # Runs of 255 pixels up to a broken escape at the end: the fault shows only after decoding.
    yield "bmp_rle8_bomb_bad_end.bmp", bmp(big_w, big_h, 8, 1, grey_palette(256), b"\xff\x01" * 64 + b"\x00\x02\x05")
    yield "bmp_rle4_bad_start.bmp", bmp(big_w, big_h, 4, 2, grey_palette(16), b"\x00\x05\x12")
    yield "bmp_os2_rle24_bomb.bmp", os2_bmp(big_w, big_h, 24, 4, end_of_bitmap)
    yield "bmp_rle8_over_limit.bmp", bmp(LIMIT_SIDE + 1, LIMIT_SIDE, 8, 1, grey_palette(256), end_of_bitmap)
    yield "bmp_24bit_claims_60000.bmp", bmp(60000, 60000, 24, data=bytes(16))
    yield "bmp_32bit_at_limit_truncated.bmp", bmp(LIMIT_SIDE, LIMIT_SIDE, 32, data=bytes(64))
    yield "bmp_32bit_over_limit.bmp", bmp(LIMIT_SIDE + 1, LIMIT_SIDE, 32, data=bytes(64))
    yield "bmp_height_int_min.bmp", bmp(1, -2**31, 24, data=bytes(4))
    yield "bmp_width_zero.bmp", bmp(0, 16, 24, data=bytes(64))
    yield "bmp_bpp_zero.bmp", bmp(16, 16, 0, data=bytes(64))
    yield "bmp_palette_count_huge.bmp", bmp(4, 4, 8, palette=grey_palette(2), colours=0xFFFFFFFF, data=bytes(16))
    yield "bmp_offset_past_end.bmp", bmp(4, 4, 24, data=bytes(48), offset=0x7FFFFFFF)
    yield "bmp_header_size_huge.bmp", bmp(4, 4, 24, data=bytes(48), header_size=0x7FFFFFFF)
    yield "bmp_bitfields_zero_masks.bmp", bmp(4, 4, 32, 3, data=bytes(64), masks=bytes(12))
    yield "bmp_bitfields_overlapping.bmp", bmp(4, 4, 16, 3, data=bytes(32), masks=struct.pack("<III", 0xFFFF, 0xFFFF, 0xFFFF))
    yield "bmp_two_bytes.bmp", b"BM"
    yield "bmp_header_only.bmp", small_bmp()[:54]

    yield "png_flat_16000.png", flat_png(16000, 16000)
    yield "png_claims_100000.png", png(100000, 100000, 6, zlib.compress(b"\x00" * 64))
    yield "png_claims_limit_rgba.png", png(LIMIT_SIDE, LIMIT_SIDE, 6, zlib.compress(b"\x00" * 64))
    yield "png_claims_zero.png", png(0, 16, 2, zlib.compress(b"\x00" * 64))
    yield "png_bad_depth.png", png(4, 4, 2, zlib.compress(b"\x00" * 64), depth=7)
    # A text chunk of a few bytes that claims 1.5 GB: the decoder allocated the claim (fuzzing).
    yield "png_text_claims_1_5_gb.png", png(32, 32, 0, b"", depth=4)[:33] + \
        struct.pack(">I", 0x5F000019) + b"iTXtTitle\x00\x00\x00en\x00"

    yield "jpg_flat_16000.jpg", flat_jpeg(16000, 16000)
    yield "jpg_claims_65535.jpg", flat_jpeg(65535, 65535, scan=bytes(32))
    yield "jpg_claims_zero_height.jpg", flat_jpeg(64, 0, scan=bytes(32))
    yield "jpg_sof_only.jpg", flat_jpeg(64, 64)[:2 + 69 + 15]

    yield "gif_flat_16000.gif", flat_gif(16000, 16000)
    yield "gif_screen_65535.gif", gif(65535, 65535, 1, 1, flat_lzw(1))
    yield "gif_frame_65535.gif", gif(1, 1, 65535, 65535, flat_lzw(1))
    yield "gif_frame_outside_screen.gif", gif(4, 4, 4, 4, flat_lzw(16))[:13 + 12] + \
        b"\x2c" + struct.pack("<HHHHB", 60000, 60000, 4, 4, 0) + b"\x02" + gif_blocks(flat_lzw(16)) + b";"
    yield "gif_no_frame.gif", gif(16, 16, 1, 1, b"")[:13 + 12] + b";"

    yield "webp_flat_16384.webp", flat_webp(LIMIT_SIDE, LIMIT_SIDE - 1)
    yield "webp_flat_16384_transparent.webp", flat_webp(LIMIT_SIDE, LIMIT_SIDE - 1, alpha=0)
    yield "webp_vp8x_claims_16m.webp", vp8x_webp(1 << 24, 1 << 24)
    yield "webp_vp8x_claims_limit.webp", vp8x_webp(LIMIT_SIDE + 1, LIMIT_SIDE)
    yield "webp_riff_size_huge.webp", b"RIFF" + struct.pack("<I", 0xFFFFFFF0) + flat_webp(16, 16)[8:]
    yield "webp_chunk_size_huge.webp", flat_webp(16, 16)[:16] + struct.pack("<I", 0x7FFFFFF0) + flat_webp(16, 16)[20:]

    yield "tif_flat_16000.tif", flat_tiff(16000, 16000)
    yield "tif_claims_100000.tif", tiff(100000, 100000, 3, [(8, 16)], data=bytes(16))
    yield "tif_claims_limit_rgb.tif", tiff(LIMIT_SIDE + 1, LIMIT_SIDE, 3, [(8, 16)], data=bytes(16))
    yield "tif_strip_past_end.tif", tiff(64, 64, 3, [(0x7FFFFFF0, 64 * 64 * 3)], data=bytes(16))
    yield "tif_strip_count_huge.tif", tiff(64, 64, 3, [(8, 0xFFFFFFF0)], data=bytes(16))
    yield "tif_ifd_loops.tif", tiff(16, 16, 3, None, data=bytes(16 * 16 * 3), ifd_next=8 + 16 * 16 * 3)
    yield "tif_width_zero.tif", tiff(0, 16, 3, None, data=bytes(48))
    # Turned a quarter by its orientation tag: decoding it needs a second buffer of its size.
    yield "tif_rotated_small.tif", tiff(16, 8, 3, None, data=bytes(16 * 8 * 3), extra=[(274, 3, [6])])

    # Truncations of small well-formed files of each format.
    small = {"bmp": small_bmp(), "png": small_png(), "jpg": flat_jpeg(16, 16), "gif": flat_gif(16, 16),
             "webp": flat_webp(16, 16), "tif": small_tiff()}
    for ext, data in small.items():
        yield "ok_small." + ext, data
        for cut in (len(data) // 2, len(data) - 1):
            yield "trunc_%d_of_%d.%s" % (cut, len(data), ext), data[:cut]
    # Content decides, not the name.
    yield "png_named.bmp", small["png"]
    yield "bmp_named.gif", small["bmp"]
    yield "webp_named.png", small["webp"]
    yield "tif_named.jpg", small["tif"]
    yield "empty_file.png", b""


def main():
    args = sys.argv[1:]
    small = "--small" in args
    args = [a for a in args if a != "--small"]
    if len(args) != 1:
        sys.exit("usage: " + __doc__.strip().splitlines()[-1].strip())
    out = args[0]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    for name, data in files(small):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    os.mkfifo(os.path.join(out, "fifo.bmp"))
    os.mkdir(os.path.join(out, "folder.png"))
    os.symlink("/dev/zero", os.path.join(out, "dev_zero.jpg"))
    os.symlink("no-such-file.bmp", os.path.join(out, "dangling_link.gif"))
    print("%d hostile files in %s" % (len(os.listdir(out)), out))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes resources/vellumi.ico (a 32x32 and a 16x16 image, 8 bits per pixel: 256 colours) and
the desktop's PNG icons in resources/icons/<size>/vellumi.png.

The artwork is drawn here in code so that the icons can be remade exactly: a teal book with a
white page and a dark spine.
"""
import os
import struct
import sys
import zlib

TEAL = (0x80, 0x80, 0x00)      # BGR, as the bitmap stores it
WHITE = (0xFF, 0xFF, 0xFF)
SPINE = (0x40, 0x40, 0x00)
INK = (0x30, 0x30, 0x30)
PALETTE = [(0, 0, 0), TEAL, WHITE, SPINE, INK] + [(0, 0, 0)] * (256 - 5)


def draw(size):
    """Rows top to bottom of palette indices, and a transparency mask (1 = transparent)."""
    s = size / 32.0
    pixels = [[0] * size for _ in range(size)]
    mask = [[1] * size for _ in range(size)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), max(int(y0 * s) + 1, int(y1 * s))):
            for x in range(int(x0 * s), max(int(x0 * s) + 1, int(x1 * s))):
                if 0 <= x < size and 0 <= y < size:
                    pixels[y][x] = colour
                    mask[y][x] = 0

    fill(4, 3, 28, 29, 1)        # cover
    fill(4, 3, 8, 29, 3)         # spine
    fill(11, 6, 25, 26, 2)       # page
    for line in (9, 13, 17, 21):  # text on the page
        fill(13, line, 23, line + 2, 4)
    return pixels, mask


def image(size):
    pixels, mask = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (b, g, r) in PALETTE)
    xor = b"".join(bytes(row) for row in reversed(pixels))
    stride = ((size + 31) // 32) * 4
    and_rows = []
    for row in reversed(mask):
        bits = bytearray(stride)
        for x, transparent in enumerate(row):
            if transparent:
                bits[x // 8] |= 0x80 >> (x % 8)
        and_rows.append(bytes(bits))
    return header + palette + xor + b"".join(and_rows)


PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def png(size):
    pixels, mask = draw(size)
    rows = b""
    for row, transparent in zip(pixels, mask):
        rows += b"\x00" + b"".join(
            bytes((PALETTE[i][2], PALETTE[i][1], PALETTE[i][0], 0 if t else 255))
            for i, t in zip(row, transparent))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [image(32), image(16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 8, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)
    for size in PNG_SIZES:
        folder = os.path.join(os.path.dirname(path), "icons", str(size))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "vellumi.png"), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/vellumi.ico")

#!/usr/bin/env python3
"""Draws the demo's PNG texture sources. Run it from this folder after
changing a picture; the PNGs are committed, the build only reads them."""
import math
import os
import struct
import zlib


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), y from the top row."""
    rows = b""
    for y in range(height):
        rows += b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(round(v))))


# The white texture untextured draws sample.
write_png("System/White_4x4$cxy.png", 4, 4, lambda x, y: (255, 255, 255, 255))


# The blob shadow: white, with alpha falling off from the centre.
def shadow(x, y):
    d = math.hypot((x + 0.5) / 32.0 - 1.0, (y + 0.5) / 32.0 - 1.0)
    a = 0.0 if d >= 1.0 else (1.0 - d * d) ** 2
    return (255, 255, 255, clamp(255 * a))


write_png("iPhone/System/Shadow_Dynamic_$lxy.png", 64, 64, shadow)


# A UI panel: dark blue, a lighter rim, rounded corners.
def panel(x, y):
    cx = min(x, 63 - x)
    cy = min(y, 63 - y)
    r = 10.0
    if cx < r and cy < r and math.hypot(r - cx - 0.5, r - cy - 0.5) > r:
        return (0, 0, 0, 0)
    rim = min(cx, cy) < 3
    return (70, 110, 170, 235) if rim else (20, 34, 60, 220)


write_png("UI/Panel.png", 64, 64, panel)


# A ground checker of two greens, 8-texel squares.
def checker(x, y):
    dark = ((x // 8) + (y // 8)) % 2
    return (60, 110, 50, 255) if dark else (90, 150, 70, 255)


write_png("UI/Checker.png", 64, 64, checker)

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


# The blob shadows: an atlas of 4 x 4 cells of 64 texels (a kind's shadow
# configuration names its rectangle; objects without one take cell (0, 0)),
# each white with alpha falling off from its centre. Rows 0 and 1: round
# blobs of the towers and units, a little smaller and softer along each
# row; rows 2 and 3: one wide blob over two cells on the left (the
# transporter, the boss), round blobs on the right.
def blob(u, v, reach, power):
    d = math.hypot(u, v) / reach
    return 0.0 if d >= 1.0 else (1.0 - d * d) ** power


def shadow(x, y):
    column, row = x // 64, y // 64
    if row >= 2 and column < 2:
        u = ((x % 128) + 0.5) / 64.0 - 1.0
        v = ((y % 64) + 0.5) / 32.0 - 1.0
        return (255, 255, 255, clamp(255 * blob(u, v, 1.0, 2)))
    u = ((x % 64) + 0.5) / 32.0 - 1.0
    v = ((y % 64) + 0.5) / 32.0 - 1.0
    cell = row * 4 + column
    return (255, 255, 255, clamp(255 * blob(u, v, 1.0 - 0.04 * (cell % 4), 2 + 0.25 * (cell // 4))))


write_png("iPhone/System/Shadow_Dynamic_$lxy.png", 256, 256, shadow)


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


# The road path's arrow over a switchable junction: a white arrow pointing
# to the top row (the way the junction leads), a dark rim for contrast.
def arrow(x, y):
    u = (x + 0.5) / 64.0
    v = (y + 0.5) / 64.0
    half = abs(u - 0.5)
    head = v < 0.5 and half < v * 0.9
    shaft = 0.5 <= v < 0.95 and half < 0.16
    if head or shaft:
        inner = (v < 0.5 and half < v * 0.9 - 0.06 and v > 0.08) or (0.5 <= v < 0.9 and half < 0.11)
        return (255, 255, 255, 255) if inner else (20, 30, 40, 255)
    return (0, 0, 0, 0)


write_png("UI/Road/Arrow_01.png", 64, 64, arrow)


# The route line of the tactical view: a chevron repeating along u (the
# route), opaque in the middle of the ribbon and soft at its edges (v).
def road_line(x, y):
    u = (x + 0.5) / 64.0
    v = (y + 0.5) / 32.0
    edge = min(v, 1.0 - v)
    alpha = max(0.0, min(1.0, edge * 6.0))
    chevron = (u + abs(v - 0.5) * 0.6) % 1.0 < 0.45
    r, g, b = (255, 230, 90) if chevron else (200, 150, 40)
    return (r, g, b, clamp(255 * alpha * (1.0 if chevron else 0.55)))


write_png("iPhone/VR/VR_Road_Line_01.png", 64, 32, road_line)


# The battle view's dotted route: round dots spaced along u.
def road_dots(x, y):
    u = (x + 0.5) / 32.0
    v = (y + 0.5) / 32.0
    d = math.hypot(u - 0.25, v - 0.5) * 4.0
    a = 0.0 if d >= 1.0 else (1.0 - d * d)
    return (255, 255, 255, clamp(255 * a))


write_png("iPhone/VR/Vr_Road_Dot_Space_01.png", 32, 32, road_dots)


# Particle textures (SFX/): white pictures, coloured by the particle systems'
# node colours.
def noise(x, y, seed):
    """A smooth value noise in [0, 1) over a 8-texel lattice."""
    def lattice(ix, iy):
        h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
        h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
        return (h & 0xFFFF) / 65536.0
    fx, fy = x / 8.0, y / 8.0
    ix, iy = int(fx), int(fy)
    tx, ty = fx - ix, fy - iy
    tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    top = lattice(ix, iy) * (1 - tx) + lattice(ix + 1, iy) * tx
    bottom = lattice(ix, iy + 1) * (1 - tx) + lattice(ix + 1, iy + 1) * tx
    return top * (1 - ty) + bottom * ty


# A soft round glow: alpha falls off from the centre.
def glow(x, y):
    d = math.hypot((x + 0.5) / 32.0 - 1.0, (y + 0.5) / 32.0 - 1.0)
    a = 0.0 if d >= 1.0 else (1.0 - d) ** 2
    return (255, 255, 255, clamp(255 * a))


write_png("SFX/glow.png", 64, 64, glow)


# A puff of smoke: a round blob with a cloudy edge and darker folds.
def smoke(x, y):
    d = math.hypot((x + 0.5) / 32.0 - 1.0, (y + 0.5) / 32.0 - 1.0)
    n = 0.6 * noise(x, y, 1) + 0.4 * noise(x * 2, y * 2, 2)
    edge = 1.0 - d - 0.35 * (n - 0.5)
    a = max(0.0, min(1.0, edge * 2.2))
    shade = 170 + 85 * n
    return (clamp(shade), clamp(shade), clamp(shade), clamp(255 * a * 0.9))


write_png("SFX/smoke.png", 64, 64, smoke)


# Fire: four flame frames in a 2 x 2 atlas (columns first), each a tongue
# that narrows upwards and flickers by its frame; its base fades in over the
# lowest third of the frame, so a flame never ends in a hard bottom edge
# (and the frame below never bleeds into it).
def fire(x, y):
    frame = (x // 32) + 2 * (y // 32)
    u = ((x % 32) + 0.5) / 32.0
    v = ((y % 32) + 0.5) / 32.0
    height = 1.0 - v
    wobble = 0.08 * math.sin(height * 9.0 + frame * 1.7)
    width = 0.42 * (1.0 - height) ** 0.7 + 0.02
    d = abs(u - 0.5 - wobble * height) / max(width, 0.01)
    n = noise(x % 32 + frame * 5, y % 32, 3)
    base = max(0.0, min(1.0, (height - 0.04) / 0.3))
    base = base * base * (3.0 - 2.0 * base)
    a = max(0.0, 1.0 - d) * max(0.0, min(1.0, (1.0 - height) * 3.0)) * base * (0.7 + 0.3 * n)
    hot = max(0.0, 1.0 - d * 1.5)
    return (255, clamp(200 + 55 * hot), clamp(120 + 135 * hot * hot), clamp(255 * a))


write_png("SFX/fire.png", 64, 64, fire)


# A spark: a bright core with a short soft halo.
def spark(x, y):
    d = math.hypot((x + 0.5) / 8.0 - 1.0, (y + 0.5) / 8.0 - 1.0)
    a = 0.0 if d >= 1.0 else (1.0 - d) ** 1.5
    return (255, 255, 255, clamp(255 * a))


write_png("SFX/spark.png", 16, 16, spark)


# The sky's drifting clouds, as their shade on the ground: white where the
# sun shines through, soft grey patches under the clouds. Whole periods of
# every wave across the picture, so that it tiles as the clouds drift.
def clouds(x, y):
    u = 2.0 * math.pi * x / 128.0
    v = 2.0 * math.pi * y / 128.0
    w = (math.sin(u + 0.3) * math.cos(v * 2.0 - 0.7) + 0.6 * math.sin(2.0 * u - v + 1.1) +
         0.35 * math.cos(3.0 * u + 2.0 * v) + 0.2 * math.sin(5.0 * v - u + 2.3))
    t = max(0.0, min(1.0, (w - 0.1) / 0.9))
    shade = 1.0 - 0.35 * t * t * (3.0 - 2.0 * t)
    level = clamp(255 * shade)
    return (level, level, level, 255)


write_png("Environment/Clouds.png", 128, 128, clouds)

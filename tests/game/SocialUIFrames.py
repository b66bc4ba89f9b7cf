"""Which step of the social UI walk each frame shows, in frame order.

The shell covers the middle of a 640x360 frame: its navigation bar at x
50..230 and its page at x 230..590, both in the theme's table colour. A
page is told by where the accent colour stands in it: the welcome and
profile pages' names in the top band, the news page's headlines further
down, the friends page none. The signed-out bar has no tab labels.
Prints one word a frame: game, splash, profile, friends or news.
"""
import glob
import os
import sys

from png_frame import read_png

TABLE = (0x12, 0x16, 0x1E)
ACCENT = (0xF0, 0xB4, 0x3C)
TEXT = (0xEE, 0xF2, 0xF8)


def near(p, c, tol):
    return all(abs(a - b) <= tol for a, b in zip(p[:3], c))


def count(pixel, colour, xs, ys, tol=40):
    return sum(near(pixel(x, y), colour, tol) for x in xs for y in ys)


def classify(path):
    _, height, pixel = read_png(path)
    panel = [pixel(x, y) for x in range(240, 580, 6) for y in range(0, height, 6)]
    if sum(near(p, TABLE, 24) for p in panel) * 3 < len(panel) * 2:
        return "game"
    top = count(pixel, ACCENT, range(240, 580, 2), range(40, 90, 2))
    lower = count(pixel, ACCENT, range(240, 580, 2), range(110, 140, 2))
    tabs = count(pixel, TEXT, range(60, 220, 2), range(63, 225, 2))
    if lower > 40:
        return "news"
    if top > 40:
        return "profile" if tabs > 40 else "splash"
    return "friends"


for frame in sorted(glob.glob(os.path.join(sys.argv[1], "*.png"))):
    print(classify(frame))

"""What each frame of the pull-tab and tablet runs shows, in frame order.

Pull tab (640x360, the main menu): the news tab's panel, in the theme's
table colour, hangs at the bottom edge at x 151..488; "banner" when its
top band (the tab) and the rows below it show the accent colour of the
tab's label and the banner's headline, "menu" otherwise.

Tablet (1024x768): the tablet shell's left bar (x 0..120) and a popover
right of it (x 128..460), both in the table colour; "popover" when both
show, "bar" for the bar alone, "game" otherwise.
Prints one word a frame.
"""
import glob
import os
import sys

from png_frame import read_png

TABLE = (0x12, 0x16, 0x1E)
ACCENT = (0xF0, 0xB4, 0x3C)


def near(p, c, tol):
    return all(abs(a - b) <= tol for a, b in zip(p[:3], c))


def share(pixel, colour, xs, ys, tol=24):
    points = [(x, y) for x in xs for y in ys]
    return sum(near(pixel(x, y), colour, tol) for x, y in points) / len(points)


def count(pixel, colour, xs, ys, tol=40):
    return sum(near(pixel(x, y), colour, tol) for x in xs for y in ys)


def classify(path, mode):
    width, height, pixel = read_png(path)
    if mode == "pulltab":
        panel = share(pixel, TABLE, range(160, 480, 8), range(height - 70, height, 4))
        accent = count(pixel, ACCENT, range(155, 485, 2), range(height - 110, height, 2))
        return "banner" if panel > 0.5 and accent > 40 else "menu"
    bar = share(pixel, TABLE, range(4, 116, 8), range(300, 760, 10))
    popover = share(pixel, TABLE, range(140, 450, 8), range(height // 2 - 40, height // 2 + 40, 8))
    if bar > 0.6 and popover > 0.5:
        return "popover"
    return "bar" if bar > 0.6 else "game"


mode = sys.argv[1]
for frame in sorted(glob.glob(os.path.join(sys.argv[2], "*.png"))):
    print(classify(frame, mode))

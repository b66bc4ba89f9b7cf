# Checks a frame of the demo mission for its HUD: the ability column at the
# left edge (its dark blue buttons), the side buttons at the right edge
# (white icons on dark blue) and the health bars over the squad and the
# towers (their light blue, which neither the road nor the ground has).
import sys

from png_frame import read_png

width, height, pixel = read_png(sys.argv[1])


def count(x0, x1, y0, y1, test, step=2):
    n = 0
    for y in range(int(height * y0), int(height * y1), step):
        for x in range(int(width * x0), int(width * x1), step):
            if test(*pixel(x, y)):
                n += 1
    return n


def navy(r, g, b, a):
    return b > r + 25 and b > g + 10 and r < 90


def bar_blue(r, g, b, a):
    return b >= 245 and 140 <= g <= 190 and r <= 90


column = count(0.0, 0.11, 0.12, 0.95, navy)
side = count(0.94, 1.0, 0.12, 0.45, navy)
bars = count(0.0, 1.0, 0.0, 1.0, bar_blue)
print("ability column", column, "side buttons", side, "health bar samples", bars)
if column < 3000:
    sys.exit("no ability column at the left edge")
if side < 100:
    sys.exit("no side buttons at the right edge")
if bars < 40:
    sys.exit("no health bars over the battlefield")

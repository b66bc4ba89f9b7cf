# Checks a 480x320 frame of the demo mission for the text of every HUD
# panel: the score bar's labels and values (light text on its purple), the
# ability column's counts (yellow digits right of its buttons) and the hint
# line centred in its dark box under the score bar (white). Each is counted
# as pixels of its colour in its place; a panel whose font is missing shows
# none.
import sys

from png_frame import read_png

width, height, pixel = read_png(sys.argv[1])


def count(x0, x1, y0, y1, test):
    return sum(1 for y in range(int(height * y0), int(height * y1))
               for x in range(int(width * x0), int(width * x1)) if test(*pixel(x, y)))


def light(r, g, b, a):
    return min(r, g, b) >= 170


def yellow(r, g, b, a):
    return r >= 180 and g >= 140 and b <= 100


values = {
    "score bar text": count(0.15, 0.88, 0.03, 0.11, light),
    "ability counts": count(0.105, 0.15, 0.2, 0.9, yellow),
    "hint text": count(0.25, 0.75, 0.14, 0.25, light),
}
print(sys.argv[1].rsplit("/", 1)[-1], ", ".join("%s %d" % item for item in values.items()))
failures = [name for name, minimum in [("score bar text", 60), ("ability counts", 40), ("hint text", 150)]
            if values[name] < minimum]
if failures:
    sys.exit("no text in: " + ", ".join(failures))

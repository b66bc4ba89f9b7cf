# Checks frames of the demo for the clouds' shade on the field: the grass is
# one flat colour under a sun that lights it evenly, and the fog depends on
# the depth below the eye, which is the same all over the flat field; what
# darkens it is the fake-shadow texture - soft blobs under the units, towers
# and props, and the clouds, large soft patches. Without clouds only a few
# hundredths of the grass lies in shade; with them a good part of it does.
import sys

from png_frame import read_png


def grass(r, g, b):
    return g > r + 4 and r > b + 8 and g < 200


def shaded_fraction(path):
    width, height, pixel = read_png(path)
    levels = []
    for y in range(int(height * 0.1), height, 3):
        for x in range(0, width, 3):
            r, g, b, _ = pixel(x, y)
            if grass(r, g, b):
                levels.append(g)
    if len(levels) < 1000:
        return 0.0
    levels.sort()
    lit = levels[int(len(levels) * 0.95)]
    return sum(level < lit * 0.85 for level in levels) / len(levels)


fractions = [shaded_fraction(path) for path in sys.argv[1:]]
print("shaded grass per frame:", ["%.3f" % f for f in fractions])
if sum(fractions) < 0.08 * len(fractions):
    sys.exit("the frames show no cloud shade on the field")

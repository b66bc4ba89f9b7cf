# Compares a frame drawn without and one drawn with the zoom blur: the blur
# mixes each pixel with six more along the line to the screen's middle, the
# farther out the longer the line, so the hard edges between neighbouring
# pixels (a colour step above 90) grow soft towards the screen's sides while
# the middle keeps most of them. Two frames of seeded runs, the title and
# the panels left out.
import sys

from png_frame import read_png


def hard_edges(path, outer):
    width, height, pixel = read_png(path)
    edges, pairs = 0, 0
    for y in range(int(height * 0.15), int(height * 0.6), 2):
        for x in range(1, width):
            u = abs(x / width - 0.5) * 2
            if (u > 0.7) != outer or (not outer and u > 0.3):
                continue
            a, b = pixel(x, y), pixel(x - 1, y)
            pairs += 1
            if sum(abs(a[i] - b[i]) for i in range(3)) > 90:
                edges += 1
    return edges / max(pairs, 1)


sharp, blurred = sys.argv[1], sys.argv[2]
sides = (hard_edges(sharp, True), hard_edges(blurred, True))
middle = (hard_edges(sharp, False), hard_edges(blurred, False))
print("hard edges at the sides %.4f -> %.4f, in the middle %.4f -> %.4f" % (sides + middle))
if sides[0] < 0.003:
    sys.exit("the frame without the zoom blur has too few hard edges at its sides to compare")
if not sides[1] < 0.5 * sides[0] or not sides[1] / sides[0] < middle[1] / max(middle[0], 1e-6):
    sys.exit("the --fast-gpu frame shows no zoom blur towards its sides")

# Checks a demo-mission frame with the HQ panel open and its buy slot
# selected: the slot row's tiles (pale unit plates), the buy buttons fanned
# out in a column above the row, and the buy slot's green plate under the
# point (normalised x y) the scripted tap pressed to select it - the drawn
# slot and its touch target are the same place.
import sys

from png_frame import read_png

width, height, pixel = read_png(sys.argv[1])
tap_x, tap_y = float(sys.argv[2]), float(sys.argv[3])


def count(x0, x1, y0, y1, test, step=2):
    n = 0
    for y in range(max(0, y0), min(height, y1), step):
        for x in range(max(0, x0), min(width, x1), step):
            if test(*pixel(x, y)):
                n += 1
    return n


def plate(r, g, b, a):
    # A unit tile's pale grey-green.
    return r >= 180 and g >= 190 and b >= 160 and g >= r >= b and g - b < 60


def buy_plate(r, g, b, a):
    # The buy tile's green.
    return g >= 170 and g - r >= 30 and g - b >= 50


row_y = int(height * tap_y)
row = count(0, width, row_y - height // 8, row_y + height // 8, plate)
column = count(0, width, 0, row_y - height // 8, plate)
# The box reaches past the tile's dark money disc but stays inside the tile.
cx, cy, reach = int(width * tap_x), row_y, width // 28
under_tap = count(cx - reach, cx + reach, cy - reach, cy + reach, buy_plate, 1)
print("slot row plate samples", row, "buy column plate samples", column, "buy plate at the tap", under_tap)
if row < 2000:
    sys.exit("the HQ panel's slot row is not drawn")
if column < 2000:
    sys.exit("the buy slot's buttons are not drawn above it")
if under_tap < (2 * reach) ** 2 // 5:
    sys.exit("the buy slot is not drawn where its tap pressed")

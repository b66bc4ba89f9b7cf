# Checks the HQ panel's row of seven slots in a demo-mission frame (1280 x 720
# or a multiple): HQRowFrames.py FRAME ROW [X Y WANT]...
# ROW gives the tile drawn at each slot's centre, left to right: U a unit's
# pale plate, B the buy slot's green, E the exit's salmon, - none of them (an
# empty slot, or the panel closed). Each X Y WANT names one more point
# (normalised) and the tile wanted there, the same letters (a disabled
# button is drawn dark: -).
import sys

from png_frame import read_png

# The slots' centres as drawn (the tilted row's middle line).
SLOT_X = (0.250, 0.331, 0.413, 0.494, 0.577, 0.658, 0.738)
ROW_Y = 0.833


def tile(r, g, b, a):
    if r >= 180 and g >= 190 and b >= 160 and g >= r >= b:
        return "U"
    if g >= 170 and g - r >= 30 and g - b >= 50:
        return "B"
    if r >= 200 and r - b >= 60 and g >= 140 and b >= 100:
        return "E"
    return "-"


width, height, pixel = read_png(sys.argv[1])


def drawn_at(x, y):
    # The plate colour most common around the point (letters and discs
    # cover the very centre); none below a fifth of the box.
    cx, cy, reach = int(x * width), int(y * height), width // 28
    votes = {}
    for py in range(cy - reach, cy + reach + 1):
        for px in range(cx - reach, cx + reach + 1):
            if 0 <= px < width and 0 <= py < height:
                kind = tile(*pixel(px, py))
                votes[kind] = votes.get(kind, 0) + 1
    plates = [(n, kind) for kind, n in votes.items() if kind != "-"]
    n, kind = max(plates) if plates else (0, "-")
    return kind if n > (2 * reach + 1) ** 2 // 5 else "-"


row = "".join(drawn_at(x, ROW_Y) for x in SLOT_X)
print(sys.argv[1].rsplit("/", 1)[-1], "row", row)
failed = row != sys.argv[2]
if failed:
    print("the row should be", sys.argv[2])
points = sys.argv[3:]
for i in range(0, len(points), 3):
    x, y, want = float(points[i]), float(points[i + 1]), points[i + 2]
    got = drawn_at(x, y)
    if got != want:
        print("at", x, y, "drawn", got, "wanted", want)
        failed = True
sys.exit(1 if failed else 0)

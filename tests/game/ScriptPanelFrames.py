# Checks the frames of the script-built panel (data/scripts/Panel.lua) at
# 1 s, 2 s and 4 s of a 30-frames-a-second run: the card's three lamps at
# the top left light green one by one as the script-built sequence runs its
# steps (0.5 s, 1.5 s, 2.5 s), and after the sequence has ended the card has
# slid down (its lamps, all green, 176 pixels lower; red nowhere).
import sys

from png_frame import read_png

frames = dict(zip((30, 60, 120), sys.argv[1:4]))


def lamp(path, index, drop=0):
    width, height, pixel = read_png(path)
    assert (width, height) == (1280, 720), "unexpected frame size %dx%d" % (width, height)
    x0, y0 = 36 + index * 104, 80 + drop
    samples = [pixel(x, y) for y in range(y0 + 8, y0 + 48, 8) for x in range(x0 + 8, x0 + 88, 8)]
    green = sum(1 for r, g, b, a in samples if g > 150 and r < 110 and b < 110)
    red = sum(1 for r, g, b, a in samples if r > 150 and g < 90 and b < 90)
    return "green" if green > len(samples) * 0.9 else "red" if red > len(samples) * 0.9 else "other"


expected = {30: ["green", "red", "red"], 60: ["green", "green", "red"]}
for frame, lamps in expected.items():
    seen = [lamp(frames[frame], i) for i in range(3)]
    print("frame %d: lamps %s" % (frame, seen))
    if seen != lamps:
        sys.exit("frame %d: the lamps are %s, expected %s" % (frame, seen, lamps))
seen = [lamp(frames[120], i, drop=176) for i in range(3)]
print("frame 120: lamps after the slide %s" % seen)
if seen != ["green"] * 3:
    sys.exit("frame 120: the slid card's lamps are %s" % seen)
if any(lamp(frames[120], i) == "red" for i in range(3)):
    sys.exit("frame 120: a lamp is still drawn at the card's first place")

# Checks the endless arena's ground and HUD in its frames (tessary --arena
# DemoArena): the arena's earthen floor fills the middle of the view with no
# pale sky below the horizon; once the fade-in is over the score bar's
# purple strip runs across the top with the money, the wave's clock in its
# middle (white digits) and the score; and at least one frame shows the
# wave card (a dark card in the middle with its white title).
# Usage: ArenaHUDFrames.py FIRST_HUD_FRAME frame.png...; frames from
# FIRST_HUD_FRAME on must show the ground and the score bar.
import re
import sys

from png_frame import read_png


def measure(path):
    width, height, pixel = read_png(path)
    counts = {"earth": 0, "void": 0, "strip": 0, "clock": 0, "card": 0, "card title": 0}
    # The top band finely (the clock's thin digits), the rest coarsely.
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            top = y < height * 0.12
            if not top and (x % 4 or y % 4):
                continue
            r, g, b, _ = pixel(x, y)
            middle = width * 0.3 <= x < width * 0.7 and height * 0.35 <= y < height * 0.65
            if top:
                if r > g + 20 and b > g + 20 and r < 140 and x % 4 == 0 and y % 4 == 0:
                    counts["strip"] += 1
                elif min(r, g, b) > 200 and width * 0.45 <= x < width * 0.55:
                    counts["clock"] += 1
                continue
            if 70 <= r <= 170 and r >= g >= b and 8 <= r - b <= 40:
                counts["earth"] += 1
            if y > height / 2 and r > 160 and g >= r + 5 and b >= g + 5:
                counts["void"] += 1
            if middle and max(r, g, b) < 40:
                counts["card"] += 1
            if width * 0.4 <= x < width * 0.6 and height * 0.32 <= y < height * 0.4 and min(r, g, b) > 220:
                counts["card title"] += 1
    return counts


def frame_number(path):
    found = re.search(r"frame_(\d+)\.png$", path)
    return int(found.group(1)) if found else 0


first_hud = int(sys.argv[1])
paths = sys.argv[2:]
failures = []
cards = 0
clocks = 0
for path in paths:
    c = measure(path)
    card = c["card"] >= 1500 and c["card title"] >= 5
    cards += card
    clocks += c["clock"] >= 10
    print(path.rsplit("/", 1)[-1], ", ".join("%s %d" % item for item in c.items()), "(wave card)" if card else "")
    if frame_number(path) < first_hud:
        continue
    # A frame without its ground shows next to no earth and the pale clear
    # colour over most of its lower half (thousands of samples); a sound frame
    # keeps thousands of earth samples even when the wave card blurs and
    # covers the middle, and the road's glow, the order arrow and the
    # damper's rings add a few hundred pale ones.
    if c["earth"] < 4000 or c["void"] > 1000:
        failures.append("%s: no ground under the arena (earth %d, pale void %d)" % (path, c["earth"], c["void"]))
    if c["strip"] < 2500:
        failures.append("%s: no score bar across the top (%d)" % (path, c["strip"]))
if not cards:
    failures.append("no frame shows the wave card")
if not clocks:
    failures.append("no frame shows the wave's clock in the score bar")
if failures:
    sys.exit("\n".join(failures))

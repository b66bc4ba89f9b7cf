# Finds the loading panel in frames: a frame that is black but for the two
# rings at its bottom right - the large ring's dark gold and the small
# ring's bright gold, both inside the box around the rings' centre (at
# 867.84 x 547.84 of the 960 x 640 layout, aligned to the screen's right
# bottom corner), nothing lit elsewhere.
#   LoadingPanelFrames.py shown|none FRAME...
# shown: at least one frame is the panel; none: no frame is.
import sys

from png_frame import read_png


def is_loading_panel(path):
    width, height, pixel = read_png(path)
    # The 960 x 640 layout keeps its aspect; the rings' container is aligned
    # to the screen's right bottom corner, so it moves out with the wider
    # (or taller) screen.
    scale = min(width / 960.0, height / 640.0)
    shift_x = (width / scale - 960.0) / 2.0
    shift_y = (height / scale - 640.0) / 2.0
    cx = width / 2.0 + (867.84 + shift_x - 480.0) * scale
    cy = height / 2.0 + (547.84 + shift_y - 320.0) * scale
    reach = 52.0 * scale
    dark = bright = lit_outside = 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            r, g, b, _ = pixel(x, y)
            if max(r, g, b) < 12:
                continue
            inside = abs(x - cx) <= reach and abs(y - cy) <= reach
            if not inside:
                lit_outside += 1
            elif 45 <= r < 120 and g < r and b < 30:
                dark += 1
            elif r >= 140 and g >= 100 and b < 60:
                bright += 1
    return dark >= 20 and bright >= 20 and lit_outside == 0, (dark, bright, lit_outside)


want = sys.argv[1]
found = []
for path in sys.argv[2:]:
    shown, counts = is_loading_panel(path)
    if shown:
        found.append(path.rsplit("/", 1)[-1])
        print(path.rsplit("/", 1)[-1], "the loading panel: dark ring %d, bright ring %d, lit elsewhere %d" % counts)
if want == "shown" and not found:
    sys.exit("no frame shows the loading panel")
if want == "none" and found:
    sys.exit("a run of fixed frame times shows the loading panel: " + ", ".join(found))

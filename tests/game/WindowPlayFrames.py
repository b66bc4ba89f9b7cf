# The in-game menu in a window's frames: its three cream buttons (Restart,
# Last checkpoint, Exit) fill the middle of the screen after Escape, and not
# before it, while the mission runs.
import sys

from png_frame import read_png


def cream_buttons(path):
    width, height, pixel = read_png(path)
    # Left of each button's caption: layout x 330, y 265, 355 and 445 on a
    # 1280 x 720 screen.
    found = 0
    for y in (265, 355, 445):
        r, g, b, _ = pixel(int(width * 330 / 1280), int(height * y / 720))
        found += r > 225 and g > 225 and 140 < b < 220
    return found


before, after = sys.argv[1], sys.argv[2]
if cream_buttons(before) == 3:
    sys.exit(f"{before} shows the in-game menu before Escape")
if cream_buttons(after) != 3:
    sys.exit(f"{after} shows no in-game menu after Escape")
print("the in-game menu shows after Escape")

# Checks the frames of the score centre walk (tessary --score-centre --input
# WalkScoreCentre.input, 1280 x 720): for each of the four tabs some frame
# shows that tab's button selected (its dark olive fill) with the page the
# walk leaves it on: the profile's name and e-mail inputs holding typed text,
# three friends (two of the demo and the one added), a history line with
# its red "Lost" mark (the challenge sent), and the four scores of the first
# leaderboard. Entry rows are found by their blue background at x 150.
# Usage: ScoreCentreWalkFrames.py FRAMES_FOLDER
import os
import sys

from png_frame import read_png

TABS = {"PlayerProfile": 440, "Challenges": 640, "Leaderboards": 840, "Friends": 1040}
TAB_Y = 80


def selected(pixel, x):
    r, g, b, _ = pixel(x, TAB_Y)
    return b < 40 and g < 40


def rows(pixel, top, height, count):
    """How many of count entry rows from top show the entry background."""
    found = 0
    for i in range(count):
        r, g, b, _ = pixel(150, top + height // 2 + height * i)
        if b >= 70 and r < 40:
            found += 1
        else:
            break
    return found


def white(pixel, x0, x1, y0, y1):
    return sum(1 for x in range(x0, x1, 2) for y in range(y0, y1, 2) if min(pixel(x, y)[:3]) > 200)


def red(pixel, x0, x1, y0, y1):
    return sum(1 for x in range(x0, x1, 2) for y in range(y0, y1, 2) if pixel(x, y)[0] > 200 and pixel(x, y)[1] < 150)


CHECKS = {
    "PlayerProfile": lambda p: white(p, 500, 720, 266, 300) > 20 and white(p, 500, 720, 356, 390) > 20,
    "Friends": lambda p: rows(p, 198, 60, 5) == 3,
    "Challenges": lambda p: rows(p, 198, 60, 5) == 1 and red(p, 940, 1040, 200, 260) > 10,
    "Leaderboards": lambda p: rows(p, 242, 52, 6) == 4,
}


def main():
    folder = sys.argv[1]
    frames = sorted(f for f in os.listdir(folder) if f.endswith(".png"))
    shown = {}
    for name in frames:
        width, height, pixel = read_png(os.path.join(folder, name))
        assert (width, height) == (1280, 720), f"{name} is {width} x {height}"
        for tab, x in TABS.items():
            if tab not in shown and selected(pixel, x) and CHECKS[tab](pixel):
                shown[tab] = name
    for tab in TABS:
        print(f"{tab}: {shown.get(tab, 'no frame shows it')}")
    missing = [tab for tab in TABS if tab not in shown]
    if missing:
        print("tabs not shown as the walk leaves them: " + ", ".join(missing))
        sys.exit(1)


main()

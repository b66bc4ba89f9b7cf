# Checks the score centre's Achievements tab in a frame of tessary
# --score-centre (1280 x 720): the panel's dark frame stands in the middle
# and each listed achievement's green progress bar is as long as the share
# the game services report for it (the bar is 700 pixels at 100 %; rows in
# the order of data/scorecenter/ScoreServiceAchievementsConfig.json, 96
# pixels apart from y 140); an achievement at 100 % shows its coloured
# picture, the others their gray one. With --offline no bar shows and the
# notifier's warning panel (dark amber) hangs at the top.
# Usage: ScoreCentreFrames.py REPORT.txt|--offline frame.png
import re
import sys

from png_frame import read_png

ROWS = ["Repairman", "MilitaryNurse", "TheSuitWorksFine", "FirstBlood", "CovertOp"]
BAR_LEFT, BAR_RIGHT, BAR_FULL = 246, 946, 700
LIST_TOP, ROW_HEIGHT = 140, 96


def green(pixel):
    r, g, b, _ = pixel
    return g > 170 and r < 150 and b < 160


def bars(width, height, pixel):
    """Widest green run per list row."""
    found = {}
    for y in range(LIST_TOP, min(height, LIST_TOP + ROW_HEIGHT * len(ROWS))):
        run = sum(1 for x in range(BAR_LEFT - 4, BAR_RIGHT + 4) if green(pixel(x, y)))
        row = (y - LIST_TOP) // ROW_HEIGHT
        found[row] = max(found.get(row, 0), run)
    return found


def main():
    expected_from, frame = sys.argv[1], sys.argv[2]
    width, height, pixel = read_png(frame)
    assert (width, height) == (1280, 720), f"{frame}: {width}x{height}, expected 1280x720"
    problems = []
    # The panel's frame: dark blue at its left and right edges, below the tabs.
    for x, y in ((130, 640), (1150, 640)):
        r, g, b, _ = pixel(x, y)
        if not (b > r + 8 and b < 90 and r < 50):
            problems.append(f"no panel frame at ({x}, {y}): {r, g, b}")
    shares = {}
    if expected_from != "--offline":
        for line in open(expected_from):
            m = re.match(r"\s+(\w+) ([0-9.]+)%", line)
            if m:
                shares[m.group(1)] = int(float(m.group(2)))
    measured = bars(width, height, pixel)
    for row, name in enumerate(ROWS):
        want = BAR_FULL * shares.get(name, 0) // 100
        got = measured.get(row, 0)
        # The bar's rounded ends take a few pixels; a share of 0 shows none.
        if abs(got - want) > 12 or (want == 0 and got > 0):
            problems.append(f"{name}: bar {got} pixels, expected {want} ({shares.get(name, 0)} %)")
        r, g, b, _ = pixel(194, LIST_TOP + ROW_HEIGHT * row + 46)
        coloured = max(r, g, b) - min(r, g, b) > 60
        if coloured != (shares.get(name, 0) >= 100):
            problems.append(f"{name}: its picture is {'coloured' if coloured else 'gray'} at {shares.get(name, 0)} %")
    if expected_from == "--offline":
        amber = sum(1 for x in range(340, 940, 4) for y in range(20, 120, 4)
                    if (lambda p: p[0] > p[2] + 25 and p[1] > p[2] + 10 and p[0] < 120)(pixel(x, y)))
        if amber < 200:
            problems.append(f"no warning panel at the top ({amber} amber samples)")
    print(f"{frame}: bars {[measured.get(r, 0) for r in range(len(ROWS))]}")
    if problems:
        print("\n".join(problems))
        sys.exit(1)


main()

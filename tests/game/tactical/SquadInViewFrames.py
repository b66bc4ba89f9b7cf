# Checks that the camera keeps the squad in view: in each frame given, the
# squad's health bars (the light blue of a full bar) gather into the largest
# group of bars on the screen, and that group lies near the frame's centre.
# The towers' bars stand alone, far apart; the squad's four or five bars sit
# one above the other. Frames covered by the HQ panel are not given.
import sys

from png_frame import read_png


def bar_blue(r, g, b, a):
    return b >= 245 and 140 <= g <= 190 and r <= 90


def bars(path):
    width, height, pixel = read_png(path)
    # The HUD's columns and the score bar are left out.
    x0, x1, y0, y1 = int(width * 0.12), int(width * 0.94), int(height * 0.13), height
    found = []
    for y in range(y0, y1, 3):
        run = 0
        for x in range(x0, x1, 2):
            if bar_blue(*pixel(x, y)):
                run += 1
                continue
            if run >= 8:
                found.append((x - run, x, y))
            run = 0
    # A bar is a few rows of runs with the same span; one point each.
    points = []
    for left, right, y in found:
        centre = ((left + right) / 2.0, y)
        if all(abs(centre[0] - p[0]) > 6 or abs(centre[1] - p[1]) > 6 for p in points):
            points.append(centre)
    return width, height, points


def main(paths):
    failed = []
    for path in paths:
        width, height, points = bars(path)
        reach = 0.12 * width
        best = []
        for p in points:
            near = [q for q in points if abs(q[0] - p[0]) <= reach and abs(q[1] - p[1]) <= reach]
            if len(near) > len(best):
                best = near
        if len(best) < 2:
            failed.append(f"{path}: no group of health bars (the squad) in view ({len(points)} bars)")
            continue
        cx = sum(p[0] for p in best) / len(best)
        cy = sum(p[1] for p in best) / len(best)
        dx, dy = abs(cx - width / 2) / width, abs(cy - height / 2) / height
        print(f"{path}: the squad's {len(best)} bars at ({cx:.0f}, {cy:.0f}), off the centre by {dx:.2f}, {dy:.2f}")
        if dx > 0.2 or dy > 0.25:
            failed.append(f"{path}: the squad is far from the centre ({cx:.0f}, {cy:.0f})")
    for line in failed:
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

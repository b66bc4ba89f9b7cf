# Checks the frames of the demo mission for its HUD. The last frame, well
# into the battle: the ability column at the left edge (its dark blue
# buttons) and the health bars over the squad and the towers (their light
# blue, which neither the road nor the ground has). Some frame on the way:
# the side buttons at the right edge (white icons on dark blue), the
# numbered hacker markers round the damper tower's field on the squad (their
# yellow rings) and the countdown labels over the route's junctions (white
# text with a black drop shadow); "some frame", as the battle's first frames
# follow the machine's loading time. And the vignette over every frame: the
# screen's corners far darker than its middle.
import sys

from png_frame import read_png


def measure(path):
    width, height, pixel = read_png(path)

    def count(x0, x1, y0, y1, test, step=2):
        n = 0
        for y in range(int(height * y0), int(height * y1), step):
            for x in range(int(width * x0), int(width * x1), step):
                if test(*pixel(x, y)):
                    n += 1
        return n

    def shadowed_white(x, y):
        # A white pixel with black two layout units down and right.
        r, g, b, a = pixel(x, y)
        if min(r, g, b) <= 225:
            return False
        r, g, b, a = pixel(x + 2, y + 2)
        return max(r, g, b) < 60

    def navy(r, g, b, a):
        return b > r + 25 and b > g + 10 and r < 90

    def bar_blue(r, g, b, a):
        return b >= 245 and 140 <= g <= 190 and r <= 90

    def marker_yellow(r, g, b, a):
        return r > 220 and g > 220 and b < 80

    def brightness(x, y):
        r, g, b, a = pixel(x, y)
        return (r + g + b) / 3.0

    def corner(x0, y0):
        return sum(brightness(x, y) for y in range(y0, y0 + 8) for x in range(x0, x0 + 8)) / 64.0

    middle = sorted(brightness(x, y) for y in range(int(height * 0.3), int(height * 0.7), 7)
                    for x in range(int(width * 0.3), int(width * 0.7), 7))
    middle = middle[len(middle) // 2]
    dark_corners = sum(1 for c in (corner(2, 2), corner(width - 10, 2), corner(2, height - 10),
                                   corner(width - 10, height - 10)) if c < middle * 0.5)

    # The markers and labels are looked for between the columns.
    return {
        "dark corners": dark_corners,
        "ability column": count(0.0, 0.11, 0.12, 0.95, navy),
        "side buttons": count(0.94, 1.0, 0.12, 0.45, navy),
        "health bar samples": count(0.0, 1.0, 0.0, 1.0, bar_blue),
        "hacker marker samples": count(0.12, 0.92, 0.0, 1.0, marker_yellow),
        "countdown text pixels": sum(1 for y in range(0, height - 3, 2)
                                     for x in range(int(width * 0.12), int(width * 0.92), 2) if shadowed_white(x, y)),
    }


frames = [measure(path) for path in sys.argv[1:]]
for path, values in zip(sys.argv[1:], frames):
    print(path.rsplit("/", 1)[-1], ", ".join("%s %d" % item for item in values.items()))
last = frames[-1]
failures = [message for ok, message in [
    (last["ability column"] >= 3000, "no ability column at the left edge"),
    # The mission teaches the side buttons by blinking them on the system
    # clock (white, then clear, then their own colour): on a loaded machine a
    # fixed-step frame may fall on any phase, so some frame must show them.
    (max(f["side buttons"] for f in frames) >= 100, "no side buttons at the right edge"),
    (last["health bar samples"] >= 40, "no health bars over the battlefield"),
    (last["dark corners"] >= 3, "no vignette darkening the screen's corners"),
    (max(f["hacker marker samples"] for f in frames) >= 500, "no hacker markers round the damper's field"),
    (max(f["countdown text pixels"] for f in frames) >= 10, "no countdown labels over the route"),
] if not ok]
if failures:
    sys.exit("; ".join(failures))

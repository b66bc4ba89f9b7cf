# Checks the demo screen in a --fixed-step run dumped every 5 frames (1280 x
# 720): the briefing panel with its text over the scene; the intro card at
# the right top over a blurred picture of the scene (smooth, as bright as the
# scene: no dimmed copy of it), its status line fading from one text to the
# other; and the card gone once it faded out.
import sys

from png_frame import read_png

folder = sys.argv[1]


frames = {}


def frame(number):
    if number not in frames:
        frames[number] = read_png("%s/frame_%05d.png" % (folder, number))
    return frames[number]


def lum(pixel, x, y):
    return sum(pixel(x, y)[:3])


def bright(pixel, x0, x1, y0, y1, level=600):
    return {(x, y) for y in range(y0, y1) for x in range(x0, x1) if lum(pixel, x, y) >= level}


failures = []

# The briefing panel (layout (40..620, 452..680)): its dark blue face, and
# the intro's white text on it.
_, _, p = frame(60)
r, g, b, _ = p(600, 660)
if not (b > r + 20 and b > g and r + g + b < 300):
    failures.append("no dark blue briefing panel at (600, 660): %s" % ((r, g, b),))
if len(bright(p, 68, 460, 520, 566)) < 300:
    failures.append("no text on the briefing panel")

# The intro card (layout (900..1240, 96..208)): its accent bar, and a
# backdrop without text: smooth, not flat, and about as bright as the scene
# around the card.
_, _, p = frame(20)
r, g, b, _ = p(1000, 98)
if not (b > 180 and b > r + 60):
    failures.append("no intro card's accent bar in frame 20: %s" % ((r, g, b),))
backdrop = [(x, y) for y in range(104, 205) for x in range(1150, 1236)] + \
           [(x, y) for y in range(190, 206) for x in range(905, 1150)]
values = [lum(p, x, y) for x, y in backdrop]
mean = sum(values) / len(values)
spread = (sum((v - mean) ** 2 for v in values) / len(values)) ** 0.5
jump = max(max(abs(lum(p, x, y) - lum(p, x + 2, y)), abs(lum(p, x, y) - lum(p, x, y + 2))) for x, y in backdrop)
around = [lum(p, x, y) for y in range(218, 250) for x in range(900, 1240)]
around_mean = sum(around) / len(around)
print("card backdrop: mean %.0f spread %.0f largest step %d; scene below it %.0f" % (mean, spread, jump, around_mean))
if jump > 60:
    failures.append("the card's backdrop has hard edges (largest step %d): not blurred" % jump)
if spread < 8:
    failures.append("the card's backdrop is flat: no picture of the scene")
if mean < 0.6 * around_mean:
    failures.append("the card's backdrop is dimmed (%.0f against %.0f), not the blurred scene" % (mean, around_mean))

# The status line: one text at frame 20, another at frame 60; between them
# it fades (one of frames 30 to 45 shows it dimmer, the card's name not).
status = (920, 1140, 155, 186)
first = bright(frame(20)[2], *status)
second = bright(frame(60)[2], *status)
if len(first) < 100 or len(second) < 100:
    failures.append("no status line (%d, %d bright texels)" % (len(first), len(second)))
elif len(first & second) > 0.5 * min(len(first), len(second)):
    failures.append("the status line did not change its text")


def brightest(p, x0, x1, y0, y1):
    return max(lum(p, x, y) for y in range(y0, y1) for x in range(x0, x1))


full_line = brightest(frame(20)[2], *status)
full_name = brightest(frame(20)[2], 920, 1010, 112, 142)
dimmed = False
for number in (30, 35, 40, 45):
    _, _, p = frame(number)
    if brightest(p, *status) < 0.85 * full_line and brightest(p, 920, 1010, 112, 142) >= 0.95 * full_name:
        dimmed = True
if not dimmed:
    failures.append("the status line never faded between its two texts")

# Frame 110: the card faded out and was deleted.
_, _, p = frame(110)
r, g, b, _ = p(1000, 98)
if b > 180 and b > r + 60:
    failures.append("the intro card is still shown in frame 110")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)

# Checks the recipe button's rim in two frames: white-blue before the tap,
# green after it (its "Pressed" preset); and the glow beside the panel's
# caption (the effect UI/PanelGlow played by a template view) in both.
import sys

from png_frame import read_png


def rim_colour(path):
    width, height, pixel = read_png(path)
    # The left edge of the button's frame, half way down: layout (944, 562)
    # on a 1280 x 720 screen.
    x, y = int(width * 944 / 1280), int(height * 562 / 720)
    best = (0, 0, 0, 0)
    for dx in range(-4, 5):
        r, g, b, a = pixel(x + dx, y)
        if r + g + b > sum(best[:3]):
            best = (r, g, b, a)
    return best


before = rim_colour(sys.argv[1])
after = rim_colour(sys.argv[2])
print("button rim before", before[:3], "after", after[:3])
if not (after[1] > after[0] + 40 and after[1] > after[2] + 20):
    sys.exit("the button did not turn green after the tap")
if before[1] > before[0] + 40 and before[1] > before[2] + 20:
    sys.exit("the button was green before the tap")


def glow(path):
    width, height, pixel = read_png(path)
    # Layout (920, 486): the panel's dark background everywhere else.
    cx, cy = int(width * 920 / 1280), int(height * 486 / 720)
    return max(sum(pixel(x, y)[:3]) for y in range(cy - 12, cy + 13) for x in range(cx - 12, cx + 13))


for path in sys.argv[1:3]:
    brightest = glow(path)
    print("glow beside the caption", brightest)
    if brightest < 350:
        sys.exit("no glow beside the recipe panel's caption in " + path)

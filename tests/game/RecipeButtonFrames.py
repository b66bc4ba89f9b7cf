# Checks the recipe button's rim in two frames: white-blue before the tap,
# green after it (its "Pressed" preset); and the glow beside the panel's
# caption (the effect UI/PanelGlow played by a template view) in both; and
# the yard's sign board in the world.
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


def sign_pixels(path):
    # The yard's sign board (an in-game UI entity showing the recipe
    # UI/DemoSign) moves with the camera: counted anywhere in the frame, its
    # deep blue face and the yellow rim texels that border it.
    width, height, pixel = read_png(path)
    face, rim = set(), 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            r, g, b, _ = pixel(x, y)
            if abs(r - 20) <= 4 and abs(g - 30) <= 4 and abs(b - 60) <= 4:
                face.add((x, y))
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            r, g, b, _ = pixel(x, y)
            if r >= 240 and 185 <= g <= 215 and b <= 60 and any(
                    (x + dx, y) in face or (x, y + dx) in face for dx in (-8, -6, -4, 4, 6, 8)):
                rim += 1
    return len(face), rim


best = max(sign_pixels(path) for path in sys.argv[1:3])
print("sign board face and rim samples", best)
if best[0] < 800 or best[1] < 40:
    sys.exit("the yard's sign board is not in the frames")

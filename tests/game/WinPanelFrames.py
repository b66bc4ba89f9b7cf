# Checks the last frames of a won demo mission: every one shows the win
# panel's title across the card's top; an earlier frame shows the score page
# (its rows of white text down the card's left side) and the last the medal
# page, with one medal picture of each medal the panel line gave
# (argument "ruthlessness,efficiency" medal levels) in the card's middle.
import sys

from png_frame import read_png

medals = [int(v) for v in sys.argv[1].split(",")]
frames = sys.argv[2:]


def count(path, x0, x1, y0, y1, test):
    width, height, pixel = read_png(path)
    return sum(1 for y in range(height * y0 // 100, height * y1 // 100, 2)
               for x in range(width * x0 // 100, width * x1 // 100, 2) if test(*pixel(x, y)))


def white(r, g, b, a):
    return min(r, g, b) > 220


def medal(r, g, b, a):
    # Gold (255, 255, 0), silver (200, 200, 200) or bronze (172, 117, 62), tinted by the card's frame.
    gold = r > 200 and g > 200 and b < 90
    bronze = r > 140 and 80 < g < 150 and b < 90 and r - g > 30
    return gold or bronze


for path in frames:
    title = count(path, 40, 60, 22, 28, white)
    rows = count(path, 22, 40, 38, 52, white)
    pictures = count(path, 40, 60, 45, 62, medal)
    print("%s: title %d, score rows %d, medal pixels %d" % (path.rsplit("/", 1)[-1], title, rows, pictures))
    if title < 50:
        sys.exit("the win panel's title is missing")
earned = sum(1 for level in medals if level > 0)
last = frames[-1]
if earned and count(last, 25, 75, 45, 62, medal) < 300 * earned:
    sys.exit("the last frame shows no medal page")
if not any(count(path, 22, 40, 38, 52, white) > 100 for path in frames):
    sys.exit("no frame shows the score page's rows")

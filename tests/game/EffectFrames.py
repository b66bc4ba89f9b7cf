# Checks frames of the demo battle for its effects: the towers' and units'
# fire, explosions and muzzle flashes draw additive white-hot yellow (a lot
# of red and green, some blue) that the demo's ground, roads, meshes and
# chevrons never have. The title at the top and the two panels at the bottom
# are left out. Together the frames must show many such pixels (a battle
# drawn without its effects shows a few hundred, in highlights).
import sys

from png_frame import read_png


def hot(r, g, b):
    return r >= 240 and g >= 170 and 100 <= b <= 235 and r - b >= 20


def count(path):
    width, height, pixel = read_png(path)
    n = 0
    for y in range(int(height * 0.1), height, 2):
        for x in range(0, width, 2):
            if y > height * 0.6 and (x < width * 0.5 or x > width * 0.67):
                continue
            r, g, b, _ = pixel(x, y)
            if hot(r, g, b):
                n += 1
    return n


counts = [count(path) for path in sys.argv[1:]]
print("white-hot samples per frame:", counts)
if sum(counts) < 600 * len(counts):
    sys.exit("the battle's frames show no fire, explosions or muzzle flashes")

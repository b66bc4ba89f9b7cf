# Checks that the battle view shows the squad's units large enough to tell
# apart: in the demo mission's frames the APC's sand hull (and the
# transporter's sand load) is the only sand colour on the field, so the
# tallest or widest group of sand pixels is a unit's hull. A health bar
# drawn across a hull splits it in two: the bar's pixels join the parts
# without counting themselves. In each frame given (early ones, before the
# towers' fire and dust, which have sand tones too, fill the field) the
# largest hull must span at least MIN pixels (argument 1). The score bar and
# the HUD's columns are left out.
import sys

from png_frame import read_png


def sand(r, g, b, a):
    return 0x60 <= r <= 0xC8 and 0x08 <= r - g <= 0x24 and 0x28 <= r - b <= 0x58


def bar(r, g, b, a):
    # A full bar's light blue, its dark blue border and its empty part.
    return (b >= 245 and 140 <= g <= 190 and r <= 90) or (b >= g >= r and b - r >= 0x0C and r <= 0x30 and b <= 0xC0)


def largest_hull(path):
    width, height, pixel = read_png(path)
    kind = {}
    for y in range(int(height * 0.28), height):
        for x in range(int(width * 0.12), int(width * 0.94)):
            colour = pixel(x, y)
            if sand(*colour):
                kind[(x, y)] = True
            elif bar(*colour):
                kind[(x, y)] = False
    seen, best = set(), 0
    for start, is_sand in kind.items():
        if not is_sand or start in seen:
            continue
        seen.add(start)
        stack, xs, ys = [start], [], []
        while stack:
            x, y = stack.pop()
            if kind[(x, y)]:
                xs.append(x)
                ys.append(y)
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    q = (x + dx, y + dy)
                    if q in kind and q not in seen:
                        seen.add(q)
                        stack.append(q)
        best = max(best, max(ys) - min(ys) + 1, max(xs) - min(xs) + 1)
    return best


def main(minimum, paths):
    spans = [largest_hull(path) for path in paths]
    print("the largest unit hull per frame (pixels):", spans)
    small = [path for path, span in zip(paths, spans) if span < minimum]
    for path in small:
        print(f"{path}: no unit spans {minimum} pixels: the battle view shows the squad too small to tell apart")
    return 1 if small else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), sys.argv[2:]))

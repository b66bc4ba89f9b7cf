# Checks the world behind the open HQ panel after the game came back from
# the background: the frame's upper middle (the blurred world above the
# panel's row) still shows the world's shades, as the frame before the
# background did, and is not one flat colour. Arguments: the frame before
# the background, then the frames after the return.
import sys

from png_frame import read_png


def spread(path):
    width, height, pixel = read_png(path)
    values = []
    for y in range(int(height * 0.15), int(height * 0.45), 4):
        for x in range(int(width * 0.2), int(width * 0.8), 4):
            r, g, b, a = pixel(x, y)
            values.append(0.299 * r + 0.587 * g + 0.114 * b)
    mean = sum(values) / len(values)
    return (sum((v - mean) ** 2 for v in values) / len(values)) ** 0.5


def main(before, after):
    reference = spread(before)
    print(f"{before}: the world's shades spread {reference:.1f}")
    failed = False
    for path in after:
        value = spread(path)
        print(f"{path}: the world's shades spread {value:.1f}")
        if value < 0.5 * reference:
            print(f"{path}: the world behind the panel is flat after the return")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))

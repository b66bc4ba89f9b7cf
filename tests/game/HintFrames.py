# The demo mission's texts in its 1280x720 frames: the white pixels of the
# tutorial hint's line inside its black box near the top of the screen, and
# of the objective's lines in the middle. Run as a program it checks that the
# frame given shows the hint in its box: at least MIN white pixels there, and
# the white of the screen's top band (between the side columns, below the
# score bar) centred on the screen, as the box is.
#   HintFrames.py MIN frame.png
import sys

from png_frame import read_png

# Parts of the frame (x0, x1, y0, y1, as fractions of its size).
HINT = (0.22, 0.78, 0.13, 0.26)
OBJECTIVE = (0.25, 0.75, 0.38, 0.58)
TOP_BAND = (0.11, 0.89, 0.11, 0.26)


def white_columns(path, x0, x1, y0, y1):
    """The x (as a fraction of the width) of every white pixel in the part."""
    width, height, pixel = read_png(path)
    return [x / width for y in range(int(height * y0), int(height * y1))
            for x in range(int(width * x0), int(width * x1)) if min(pixel(x, y)[:3]) >= 235]


def white(path, x0, x1, y0, y1):
    return len(white_columns(path, x0, x1, y0, y1))


if __name__ == "__main__":
    least, frame = int(sys.argv[1]), sys.argv[2]
    pixels = white(frame, *HINT)
    band = white_columns(frame, *TOP_BAND)
    middle = sum(band) / len(band) if band else 0.0
    print("hint text pixels inside its box: %d, centred at %.3f of the width" % (pixels, middle))
    if pixels < least:
        sys.exit("%s shows no hint in its box (%d white pixels, at least %d wanted)" % (frame, pixels, least))
    if abs(middle - 0.5) > 0.05:
        sys.exit("%s shows the hint's text off its box's centre (at %.3f of the width)" % (frame, middle))

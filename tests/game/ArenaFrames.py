# Checks the frames of the endless arena (tessary --arena DemoArena), seen
# from the view over the whole arena: the road's cyan band, the route's
# ribbon along it (the yellow chevrons of its line pattern, scrolling along
# the route, which runs from the start over the crossroads), the arrow over the
# crossroads the player can switch (white, outlined in black) and the
# squad's outlines (the bright green edges the outline pass adds around the
# squad's units). The ribbon is drawn into the world before the full-screen
# effects: the units standing on it cover it and their outlines are added
# over it; a ribbon drawn over the finished world would cover a part of
# those outlines. The fade in, the camera's visits to a wave's generator and
# the tint of the won arena hide some of them in some frames, so at least
# three frames must show them all.
import sys

from png_frame import read_png


def measure(path):
    width, height, pixel = read_png(path)
    counts = {"road": 0, "ribbon": 0, "arrow": 0, "squad outlines": 0}
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            r, g, b, a = pixel(x, y)
            if r < 100 and 150 <= g <= 205 and b >= 190:
                counts["road"] += 1
            elif r > 200 and g > 180 and b < 130:
                counts["ribbon"] += 1
            elif min(r, g, b) > 245:
                counts["arrow"] += 1
            elif g >= 190 and g > r + 60 and g > b + 60:
                counts["squad outlines"] += 1
    return counts


def shows_all(f):
    return f["road"] >= 1500 and f["ribbon"] >= 100 and f["arrow"] >= 300 and f["squad outlines"] >= 40


frames = [measure(path) for path in sys.argv[1:]]
for path, values in zip(sys.argv[1:], frames):
    print(path.rsplit("/", 1)[-1], ", ".join("%s %d" % item for item in values.items()),
          "(all shown)" if shows_all(values) else "")
shown = sum(1 for f in frames if shows_all(f))
if shown < 3:
    sys.exit("only %d frames show the road, the route ribbon, the crossroads' arrow and the squad's outlines" % shown)

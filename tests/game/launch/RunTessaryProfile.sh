#!/usr/bin/env bash
# End-to-end: "tessary --profile net" draws the profiler's panels of the 18
# Net counters into its frames: blue outlines from the top-right corner, the
# names in white, nothing in the left half of a 640 x 360 screen.
set -euo pipefail
tessary=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/../AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$data" --directories --documents "$work/documents" --device "$work/device" \
    --profile net --size 640x360 --frames 10 --no-startup-delay --dump-every 10 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
[ -s "$work/frames/frame_00010.png" ] || { echo "no frame written"; cat "$work/out.txt"; exit 1; }

PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")/.." python3 - "$work/frames/frame_00010.png" <<'PY'
import sys
from png_frame import read_png

width, height, pixel = read_png(sys.argv[1])
# 360 high: panels at y 1, 51, ..., 301 (301 + 100 > 360): 7 per column, so
# the columns at x 479 and 319 hold 7 panels each and the one at 159 four.
def blue(x, y):
    r, g, b, _ = pixel(x, y)
    return b > 200 and r < 60 and g < 60
for column, panels in ((479, 7), (319, 7), (159, 4)):
    for row in range(panels):
        assert blue(column + 80, 1 + 50 * row), "no panel outline at (%d, %d)" % (column + 80, 1 + 50 * row)
assert not blue(159 + 80, 1 + 50 * 4 + 18), "a 19th panel"
white = sum(1 for y in range(2, 18) for x in range(481, 560) if min(pixel(x, y)[:3]) > 128)
assert white > 20, "no counter name in the first panel"
assert not any(blue(x, y) for x in range(0, 150) for y in range(0, height, 7)), "a panel left of the third column"
print("profiler panels of the Net counters drawn")
PY

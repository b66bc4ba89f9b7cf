#!/usr/bin/env bash
# End-to-end: the HQ panel in the demo mission's frames. The taps of
# data/input/PlayMissionByTaps.input open the panel and select its buy slot;
# the frame after that must show the slot row's pictures, the buy slot's
# buttons fanned out above it, and the buy slot drawn under the very point
# the scripted tap pressed (HQPanelFrames.py).
set -euo pipefail
tessary=$1
pack=$2
taps=$3
source "$(dirname "$0")/../DemoMissionRun.sh"
play_demo_mission run --frames 600 --dump-every 200 --dump-folder "$work/frames" --input "$taps"
# The slot tap of the script (its frame and position) is what the picture check looks under.
read -r x y < <(awk '$1 == "f=500" && $2 == "tap" { print $3, $4 }' "$taps")
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")/.." python3 "$(dirname "$0")/HQPanelFrames.py" \
    "$work/frames/frame_00600.png" "$x" "$y"
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")/.." python3 - "$work/frames/frame_00200.png" <<'CHECK'
import sys
from png_frame import read_png
# The rings and labels are white; between the side columns nothing else of
# the tactical map is.
width, height, pixel = read_png(sys.argv[1])
white = sum(1 for y in range(0, height, 2) for x in range(int(width * 0.12), int(width * 0.92), 2)
            if min(pixel(x, y)[:3]) >= 245)
print("targeter samples on the tactical map", white)
if white < 2000:
    sys.exit("the tactical map shows no tactical markers")
CHECK
echo "the HQ panel shows its slots"
echo "the tactical map shows the mission's markers"

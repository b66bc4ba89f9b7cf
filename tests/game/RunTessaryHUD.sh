#!/usr/bin/env bash
# End-to-end: the demo mission's HUD (tessary --level DemoMission in fixed
# steps) in its frames: the HUD becomes the level's active screen, the last
# frame, well into the battle, shows the ability column, the side buttons
# and the health bars over the squad and the towers, and frames on the way
# the hacker markers of the damper tower's field and the countdown labels
# over the route, and the vignette darkening the corners (HUDFrames.py).
# The battle view is close enough to tell the squad's units apart: in the
# first frames, before the battle's fire and dust, a unit's hull spans at
# least 42 pixels of the 1280x720 frame (UnitSizeFrames.py; from the old
# height it drew 20 to 33). Frame 100 shows the tutorial's first hint inside
# its box (HintFrames.py).
set -euo pipefail
tessary=$1
pack=$2
source "$(dirname "$0")/DemoMissionRun.sh"
play_demo_mission run --frames 300 --dump-every 50 --dump-folder "$work/frames"
grep -q "GameApplication: the HUD is the active screen" "$work/run.txt" || {
    echo "the level has no HUD"; tail -20 "$work/run.txt"; exit 1; }
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/HUDFrames.py" \
    "$work"/frames/frame_00*.png
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/UnitSizeFrames.py" 42 \
    "$work"/frames/frame_00050.png "$work"/frames/frame_00100.png
# Frame 100 (the README's battle-view command's too) shows the tutorial's
# first hint inside its box.
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/HintFrames.py" 300 \
    "$work"/frames/frame_00100.png
echo "the demo mission shows its HUD"

#!/usr/bin/env bash
# End-to-end: the demo mission on a 480x320 screen. The launch images of
# that phone size are tapped away (data/input/SkipLaunchImages.input); the
# frame well into the battle must show the text of every HUD panel
# (SmallScreenTextFrames.py), and no font may have failed to load.
set -euo pipefail
tessary=$1
pack=$2
taps=$3
source "$(dirname "$0")/DemoMissionRun.sh"
play_demo_mission small --scene DemoMission --size 480x320 --frames 300 --dump-every 300 \
    --dump-folder "$work/frames" --input "$taps"
! grep -h "did not load" "$work/small.txt" || { echo "fonts failed to load at 480x320"; exit 1; }
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/SmallScreenTextFrames.py" \
    "$work/frames/frame_00300.png"
echo "every HUD panel shows its text at 480x320"

#!/usr/bin/env bash
# End-to-end: the demo mission's start leads the player, in the frames of
# the README's mission command (data/input/PlayMissionByTaps.input, shortened
# to its first 950 frames): a hint asks for the HQ while the HQ button
# blinks, the scripted taps open the panel and buy an APC (the wait for the
# first buy ends), and once the panel is closed the objective shows in the
# middle of the screen while the hint is gone.
set -euo pipefail
tessary=$1
pack=$2
taps=$3
source "$(dirname "$0")/../DemoMissionRun.sh"
play_demo_mission run --input "$taps" --event-log "$work/mission.log" --frames 950 --dump-every 50 \
    --dump-folder "$work/frames"
grep -q "hq buy TANK_A done" "$work/mission.log" || { echo "the scripted taps bought no APC"; exit 1; }
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")/.." python3 - "$work/frames" <<'CHECK'
import sys
from HintFrames import HINT as hint, OBJECTIVE as objective, white

frames = sys.argv[1]
first = white(frames + "/frame_00100.png", *hint)
after_hint = white(frames + "/frame_00950.png", *hint)
goal = white(frames + "/frame_00950.png", *objective)
goal_before = white(frames + "/frame_00100.png", *objective)
print("hint text pixels", first, "then", after_hint, "; objective text pixels", goal_before, "then", goal)
if first < 300:
    sys.exit("frame 100 shows no hint")
if after_hint > first // 4:
    sys.exit("the hint still shows once the first buy was made")
if goal < 1000 or goal_before > goal // 4:
    sys.exit("frame 950 shows no objective")
CHECK
echo "the hint, the wait for the first buy and the objective show in the frames"

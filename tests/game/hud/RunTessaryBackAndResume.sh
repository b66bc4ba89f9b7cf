#!/usr/bin/env bash
# End-to-end: the demo mission (tessary --level DemoMission --fixed-step)
# with the HQ panel open goes to the background and comes back, then the
# platform's back closes the panel (data/input/BackAndResume.input). After
# the return the world behind the open panel is still drawn blurred, not
# flat (ResumedPanelFrames.py); the back is taken by the panel and the
# mission, paused while the panel was open, goes on.
set -euo pipefail
tessary=$1
pack=$2
input=$3
source "$(dirname "$0")/../DemoMissionRun.sh"
play_demo_mission run --frames 700 --input "$input" --event-log "$work/run.log" \
    --dump-every 50 --dump-folder "$work/frames"
grep -q "Renderer resumed" "$work/run.txt" || { echo "the game never came back from the background"; exit 1; }
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")/.." python3 "$(dirname "$0")/ResumedPanelFrames.py" \
    "$work/frames/frame_00350.png" "$work/frames/frame_00450.png" "$work/frames/frame_00550.png"
back=$(grep -m1 " back " "$work/run.log" || true)
case "$back" in
    *" back taken") ;;
    *) echo "the back was not taken: '$back'"; exit 1 ;;
esac
step=${back%% *}
after=$(awk -v s="$step" '$1 > s' "$work/run.log" | wc -l)
[ "$after" -gt 0 ] || { echo "the mission did not go on after the back closed the panel"; tail -5 "$work/run.log"; exit 1; }
echo "the panel stayed blurred over the world after the return; the back closed it ($after events after it)"

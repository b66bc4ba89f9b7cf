#!/usr/bin/env bash
# End-to-end: the demo mission's HUD (tessary --level DemoMission in fixed
# steps) in its frames: the HUD becomes the level's active screen, the last
# frame, well into the battle, shows the ability column, the side buttons
# and the health bars over the squad and the towers, and frames on the way
# the hacker markers of the damper tower's field and the countdown labels
# over the route, and the vignette darkening the corners (HUDFrames.py).
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --level DemoMission --fixed-step --seed 2024 --frames 300 --dump-every 50 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep -q "GameApplication: the HUD is the active screen" "$work/log.txt" || {
    echo "the level has no HUD"; tail -20 "$work/log.txt"; exit 1; }
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/HUDFrames.py" \
    "$work"/frames/frame_00*.png
echo "the demo mission shows its HUD"

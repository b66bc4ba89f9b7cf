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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/../AcceptTerms.sh" "$work/documents"
"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --level DemoMission --fixed-step --seed 2024 --frames 600 --dump-every 600 --dump-folder "$work/frames" \
    --input "$taps" --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; tail -20 "$work/out.txt"; exit 1; }
# The slot tap of the script (its frame and position) is what the picture check looks under.
read -r x y < <(awk '$1 == "f=500" && $2 == "tap" { print $3, $4 }' "$taps")
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")/.." python3 "$(dirname "$0")/HQPanelFrames.py" \
    "$work/frames/frame_00600.png" "$x" "$y"
echo "the HQ panel shows its slots"

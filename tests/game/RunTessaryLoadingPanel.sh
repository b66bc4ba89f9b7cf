#!/usr/bin/env bash
# End-to-end: the loading panel. A run on the wall clock switches from the
# first scene to the demo mission; the renderer draws the loading panel
# while the mission's scene loads, so one of the first frames is the black
# screen with the two gold rings at its bottom right (LoadingPanelFrames.py).
# A run of fixed frame times shows no loading panel: every frame it presents
# is one of the game's.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
    local name=$1
    shift
    "$(dirname "$0")/AcceptTerms.sh" "$work/$name-documents"
    "$tessary" --data "$pack" --documents "$work/$name-documents" --device "$work/$name-device" --no-startup-delay \
        --level DemoMission --scene DemoMission --frames 30 --dump-every 1 --dump-folder "$work/$name" \
        --log-file "$work/$name.txt" "$@" > "$work/$name.out" 2>&1 || {
        echo "tessary ($name) exited with status $?"; tail -20 "$work/$name.out"; exit 1; }
}
run wall
run fixed --fixed-step --seed 2024
check() {
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/LoadingPanelFrames.py" "$@"
}
check shown "$work"/wall/frame_*.png
check none "$work"/fixed/frame_*.png
echo "the loading panel shows while the mission loads"

#!/usr/bin/env bash
# End-to-end: the demo scene's start-up sequence "Start" runs in tessary: the
# screen fades in from black (the first frame is all black, a drawn frame
# follows), the camera goes to the bunker, waits and follows the convoy
# again, and the sequence ends; each step is in the log.
set -euo pipefail
tessary=$1
pack=$2
frame_colours=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

# Small frames, every one written. The sequence takes about 5 s of game time,
# which a loaded machine (or a sanitizer build) reaches later: the run ends
# (SIGTERM, a clean shut-down) once the log says the sequence ended, or after
# 60 s at the latest.
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --seconds 60 --fps 30 \
    --size 320x180 --no-startup-delay --dump-every 1 --dump-folder "$work/frames" --log-file "$work/log.txt" \
    > "$work/out.txt" 2>&1 &
pid=$!
while kill -0 "$pid" 2>/dev/null && ! grep -qF "Tessary: sequence Start ended" "$work/log.txt" 2>/dev/null; do
    sleep 0.2
done
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "tessary exited with status $status"; cat "$work/out.txt"; exit 1; }

for line in "SequenceSystem: 1 sequences read from the scene" \
            "Tessary: sequence Start started (2 tracks)" \
            "SequenceActionCameraGoToPosition: the camera goes to Bunker01" \
            "SequenceActionStartFollowSquad: the camera follows the squad again" \
            "Tessary: sequence Start ended"; do
    grep -qF "$line" "$work/log.txt" || { echo "missing from the log: $line"; grep -i sequence "$work/log.txt"; exit 1; }
done
# The camera move comes after the sequence started, the end after the follow.
started=$(grep -nF "sequence Start started" "$work/log.txt" | cut -d: -f1)
moved=$(grep -nF "camera goes to Bunker01" "$work/log.txt" | cut -d: -f1)
ended=$(grep -nF "sequence Start ended" "$work/log.txt" | cut -d: -f1)
[ "$started" -lt "$moved" ] && [ "$moved" -lt "$ended" ] || { echo "the sequence's steps are out of order"; exit 1; }

# Under the fade from black: nothing brighter than 24 of 255 (a loaded machine
# may present the first frame a moment into the fade).
read -r _ size colours brightest < <("$frame_colours" "$work/frames/frame_00001.png")
[ "$brightest" -le 24 ] || {
    echo "the first frame ($size) is not covered by the fade: $colours colours, brightest channel $brightest"; exit 1; }
last=$(ls "$work/frames" | sort | tail -n 1)
read -r _ size colours _ < <("$frame_colours" "$work/frames/$last")
[ "$colours" -gt 1 ] || { echo "after the fade, frame $last ($size) is all one colour"; exit 1; }
echo "the start-up sequence faded in, moved the camera and ended ($last drawn)"

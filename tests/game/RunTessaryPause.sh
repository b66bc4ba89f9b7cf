#!/usr/bin/env bash
# End-to-end: tessary goes to the background and comes back (the renderer
# pauses and resumes, its playing effects are rebuilt) and still draws its
# scene afterwards.
set -euo pipefail
tessary=$1
pack=$2
frame_colours=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

# The game goes away once it drew 10 frames, however long its start-up took.
# Frames stop while it is inactive, so the way back is keyed by the time
# since it left; the run ends on the 30th frame, drawn after the return (the
# 100 s are only a safety net).
printf 'f=10 resign-active\nf=10 background\nt=+0.5 foreground\nt=+0 become-active\n' > "$work/input.txt"
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 30 --seconds 100 --fps 30 \
    --no-startup-delay --dump-every 5 --dump-folder "$work/frames" --input "$work/input.txt" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep -q "Renderer paused" "$work/log.txt" || { echo "the renderer never paused"; exit 1; }
grep -q "Renderer resumed" "$work/log.txt" || { echo "the renderer never resumed"; exit 1; }
grep -q "SFX: [0-9]* playing effects rebuilt after the renderer resumed" "$work/log.txt" ||
    { echo "the effects were not rebuilt after the resume"; exit 1; }
last=$(ls "$work/frames" | sort | tail -n 1)
[ -n "$last" ] || { echo "no frames written"; exit 1; }
read -r _ size colours _ < <("$frame_colours" "$work/frames/$last")
[ "$colours" -gt 1 ] || { echo "after the resume, frame $last ($size) is all one colour"; exit 1; }
echo "tessary paused, resumed and drew $last"

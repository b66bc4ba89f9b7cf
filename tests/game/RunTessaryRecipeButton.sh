#!/usr/bin/env bash
# End-to-end: the demo screen's recipe panel (built by name from the cooked
# recipe template "UI/DemoPanel") takes a scripted tap on its button: the
# screen dispatches the touch to the button, its click handler logs the
# press and the frames show the counted press and the button's green preset,
# and the breathing glow the panel's template view plays beside its caption.
# In the world, the yard's sign board (an in-game UI entity) shows the recipe
# "UI/DemoSign" in the frames.
set -euo pipefail
tessary=$1
pack=$2
input=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 150 --frame-time 0.02 --no-startup-delay \
    --input "$input" --dump-every 50 --dump-folder "$work/frames" --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }

grep -q 'DemoScreen: the recipe panel "UI/DemoPanel" is shown' "$work/log.txt" || {
    echo "the recipe panel was not built"; grep -i recipe "$work/log.txt"; exit 1; }
grep -q 'DemoScreen: the sign board YardSign shows the recipe "UI/DemoSign"' "$work/log.txt" || {
    echo "the sign board was not given its recipe"; grep -i "sign\|recipe" "$work/log.txt"; exit 1; }
grep -q "DemoScreen: the recipe button was pressed (1)" "$work/log.txt" || {
    echo "the scripted tap did not press the button"; grep -i "DemoScreen\|touch\|click" "$work/log.txt"; exit 1; }
if grep -q "recipe button was pressed (2)" "$work/log.txt"; then echo "one tap pressed twice"; exit 1; fi
# Frame 50 precedes the tap, frame 150 follows it: the button's frame (at
# layout (960..1180, 530..592) in a 1280 x 720 screen) turned green.
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/RecipeButtonFrames.py" "$work/frames/frame_00050.png" "$work/frames/frame_00150.png"
echo "the scripted tap pressed the recipe button"

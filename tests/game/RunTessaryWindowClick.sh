#!/usr/bin/env bash
# End-to-end: in a desktop window on a virtual X display (Xvfb), a mouse click
# put into the window's event queue presses the demo screen's recipe button
# through the same road as a user's click (window events, shell, application
# thread, UI screen, button): the press is logged once and the button shows
# its green preset in the frames.
set -euo pipefail
tessary=$1
pack=$2
input=$3
source "$(dirname "$0")/WindowRunSetup.sh"

xvfb-run -a -s "-screen 0 1280x720x24" "$tessary" --scene Demo --window --data "$pack" --documents "$work/documents" \
    --device "$work/device" --frames 150 --frame-time 0.02 --no-startup-delay --input "$input" --dump-every 50 \
    --dump-folder "$work/frames" --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep -q "DemoScreen: the recipe button was pressed (1)" "$work/log.txt" || {
    echo "the window click did not press the button"; grep -i "DemoScreen\|touch\|click" "$work/log.txt"; exit 1; }
if grep -q "recipe button was pressed (2)" "$work/log.txt"; then echo "one click pressed twice"; exit 1; fi
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/RecipeButtonFrames.py" "$work/frames/frame_00050.png" "$work/frames/frame_00150.png"
# Headless there is no window to click: the script is refused before anything starts.
status=0
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 5 --input "$input" \
    > "$work/headless.txt" 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "a headless run with a click exited $status, not 2"; cat "$work/headless.txt"; exit 1; }
grep -q "needs a window" "$work/headless.txt" || { echo "no reason given"; cat "$work/headless.txt"; exit 1; }
echo "a window click pressed the recipe button"

#!/usr/bin/env bash
# End-to-end: tessary plays the packed demo in a desktop window on a virtual
# X display (Xvfb) for a number of frames and exits 0.
set -euo pipefail
tessary=$1
pack=$2
frame_colours=$3
source "$(dirname "$0")/WindowRunSetup.sh"

xvfb-run -a -s "-screen 0 1280x720x24" "$tessary" --scene Demo --window --data "$pack" --documents "$work/documents" --device "$work/device" \
    --frames 20 --no-startup-delay --dump-every 20 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep -q "TovrinEngine closed" "$work/log.txt" || { echo "engine did not shut down"; cat "$work/out.txt"; exit 1; }
[ -s "$work/frames/frame_00020.png" ] || { echo "no frame saved from the window"; exit 1; }
# A drawn scene, not a plain clear: the frame holds more than one colour.
read -r _ size colours _ < <("$frame_colours" "$work/frames/frame_00020.png")
[ "$colours" -gt 1 ] || { echo "frame frame_00020.png ($size) is all one colour"; exit 1; }
echo "tessary ran 20 frames in a window"

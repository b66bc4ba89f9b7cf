#!/usr/bin/env bash
# End-to-end: the demo screen as a player sees it, in a --fixed-step run
# (one logic step per frame) dumped every 5 frames: the briefing panel with
# its text over the scene, the intro card over a blurred picture of the
# scene with its status line fading to a new text, and the card gone after
# it faded out (DemoScreenFrames.py).
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 110 --no-startup-delay \
    --fixed-step --dump-every 5 --dump-folder "$work/frames" --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }

grep -q "DemoScreen: the intro card is shown over the blurred scene" "$work/log.txt" || {
    echo "the intro card was not shown"; grep -i DemoScreen "$work/log.txt"; exit 1; }
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/DemoScreenFrames.py" "$work/frames"
echo "the demo screen showed its panels, the blurred intro card and its fading status line"

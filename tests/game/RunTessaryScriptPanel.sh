#!/usr/bin/env bash
# End-to-end: tessary --scene Demo --script common/scripts/Panel builds a UI
# panel and a sequence in Lua; the sequence's steps light the panel's lamps
# one by one and its end slides the panel down, in the frames
# (ScriptPanelFrames.py) and in the log. A parameter the sequence's action
# does not take is refused and the script sees it.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay --scene Demo \
    --script common/scripts/Panel --frames 120 --frame-time 0.0333333 --dump-every 30 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
if grep -q "LUA: error" "$work/log.txt"; then
    echo "the panel script failed:"; grep -A3 "LUA: error" "$work/log.txt"; exit 1
fi
for line in "Panel.lua: the panel ScriptPanel has 3 lamps" \
    "Panel.lua: the sequence PanelScripted has [0-9]* tracks; a wrong parameter was refused" \
    "SequenceSpawner: SequenceActionRaiseGlobalSemaphore's Time does not take \"soon\"" \
    "Panel.lua: step 3 ran, lamp 3 lit" "Panel.lua: the sequence has ended; the panel slides down"; do
    grep -q "$line" "$work/log.txt" || { echo "missing in the log: $line"; grep -i "panel" "$work/log.txt"; exit 1; }
done
python3 "$(dirname "$0")/ScriptPanelFrames.py" "$work/frames/frame_00030.png" "$work/frames/frame_00060.png" \
    "$work/frames/frame_00120.png"
echo "the script-built panel follows the script-built sequence"

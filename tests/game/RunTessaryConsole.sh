#!/usr/bin/env bash
# End-to-end: the backquote key opens the console panel over the game, typed
# keys (one deleted again) make a script line, Return runs it in the Lua
# layer; the frame after shows the panel with the log lines.
set -euo pipefail
tessary=$1
pack=$2
input=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 80 --no-startup-delay \
    --input "$input" --script common/scripts/Demo --dump-every 80 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep -q "console-check 42" "$work/log.txt" || {
    echo "the typed line did not run"; tail -20 "$work/log.txt"; exit 1; }
[ -s "$work/frames/frame_00080.png" ] || { echo "no frame saved"; exit 1; }
echo "the console ran the typed line"

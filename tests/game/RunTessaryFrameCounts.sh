#!/usr/bin/env bash
# End-to-end: at the info level the renderer's closing line gives the run's
# counts per frame (draw calls, state changes, triangles, full-target passes,
# colour clears, their pixels); the demo's frames draw, and the post-process
# chain clears no more than the frame's own targets; the render targets are
# made when first used, not at the device's start.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 30 \
    --fixed-step --seed 7 --no-startup-delay --log-level 0 > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; tail -20 "$work/out.txt"; exit 1; }
line=$(grep "TovrinRenderer: [0-9]* frames; per frame" "$work/out.txt") || {
    echo "the renderer logged no counts per frame"; exit 1; }
echo "$line"
read -r draws clears < <(echo "$line" |
    sed -E 's/.*per frame ([0-9.]+) draw calls, .*\(([0-9.]+) colour clears\).*/\1 \2/')
awk -v d="$draws" 'BEGIN { exit !(d > 10) }' || { echo "the frames drew next to nothing ($draws draw calls)"; exit 1; }
# The screen, the fake-shadow, outline and scene colour targets: one clear each at most.
awk -v c="$clears" 'BEGIN { exit !(c <= 4.0) }' || { echo "$clears colour clears per frame"; exit 1; }
# No target is made before the engine is ready.
ready=$(grep -n "Startup:.*engine ready" "$work/out.txt" | cut -d: -f1)
first=$(grep -n "render target .* made at" "$work/out.txt" | head -n 1 | cut -d: -f1)
[ -n "$first" ] || { echo "no render target was made"; exit 1; }
[ "$first" -gt "$ready" ] || { echo "a render target was made before the engine was ready"; exit 1; }

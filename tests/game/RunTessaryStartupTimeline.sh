#!/usr/bin/env bash
# End-to-end: a one-frame run at debug level logs its start-up timeline, the
# stages in order from the engine's start-up to the first frame, each with
# its time since the process began; at the default level it logs none of it.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 1 \
    --no-startup-delay --log-level 0 > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep "Startup: " "$work/out.txt" | sed 's/^.*Startup: [0-9.]* ms (+[0-9.]* ms) //' > "$work/stages.txt"
printf '%s\n' "engine start-up begins" "engine ready" "game ready" "scene data loaded" "scene switched" \
    "first frame rendered" > "$work/expected.txt"
diff "$work/expected.txt" "$work/stages.txt" || { echo "the start-up stages differ from the expected ones"; exit 1; }
# The times since the process began never go back.
grep -o "Startup: [0-9.]*" "$work/out.txt" | cut -d' ' -f2 | sort -c -g ||
    { echo "the timeline's times go back"; exit 1; }

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 1 \
    --no-startup-delay > "$work/default.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/default.txt"; exit 1; }
if grep -q "Startup: " "$work/default.txt"; then echo "the timeline shows at the default level"; exit 1; fi
echo "start-up timeline: $(grep "first frame rendered" "$work/out.txt")"

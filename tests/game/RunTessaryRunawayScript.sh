#!/usr/bin/env bash
# End-to-end: tessary --script runs scripts that would never end (a loop, a
# backtracking pattern); each call is stopped at its instruction budget and
# reported as a script error, the game runs its frames on, a later scheduled
# call still comes, and the run ends normally.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 60 --frame-time 0.0333333 \
    --no-startup-delay --script common/scripts/Runaway --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
for line in "Runaway.lua: a loop that never ends" "Runaway.lua: a pattern that backtracks without end" \
    "Runaway.lua: the game goes on" "Closing LUA wrapper"; do
    grep -qF "$line" "$work/log.txt" || { echo "missing from the log: $line"; grep -i "lua" "$work/log.txt"; exit 1; }
done
stopped=$(grep -c "script stopped: it ran beyond its instruction budget" "$work/log.txt" || true)
[ "$stopped" -eq 2 ] || { echo "expected two stopped calls, saw $stopped"; grep -i "lua" "$work/log.txt"; exit 1; }
echo "both runaway scripts were stopped and the game went on"

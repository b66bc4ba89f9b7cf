#!/usr/bin/env bash
# End-to-end: tessary --script runs scripts that try to break the game
# (deleting and outliving views into records, disguising an engine class,
# deleting the scene root, taking all memory, rescheduling heavy calls,
# replacing the engine's globals); each ends as a script error or a refusal
# line, a later scheduled call still comes, and the run ends normally.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 120 \
    --frame-time 0.0333333 --no-startup-delay --script common/scripts/Hostile --log-file "$work/log.txt" \
    > "$work/out.txt" 2>&1 || { echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
for line in "delete: this Vector is not the script's to delete" "Hostile.lua: the kept row reads 42" \
    "the base Vector of LightEntity is neither an entity class nor a script class" \
    "Entity:DeleteMe: the scene root cannot be deleted" "EntityManager:DestroyEntity: the scene root cannot be deleted" \
    "not enough memory" "setfenv: the globals of the game cannot be replaced" \
    "script stopped: the frame ran beyond its instruction budget" "Hostile.lua: the game goes on" \
    "Closing LUA wrapper" "TovrinEngine closed"; do
    grep -qF "$line" "$work/log.txt" || { echo "missing from the log: $line"; grep -i "lua" "$work/log.txt"; exit 1; }
done
memory=$(grep -c "not enough memory" "$work/log.txt" || true)
[ "$memory" -eq 2 ] || { echo "expected two calls out of memory, saw $memory"; grep -i "lua" "$work/log.txt"; exit 1; }
if grep -q "LUA panic" "$work/log.txt"; then echo "the state panicked"; exit 1; fi
echo "every hostile script ended as a script error and the game went on"

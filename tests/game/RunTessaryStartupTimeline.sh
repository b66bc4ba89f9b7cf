#!/usr/bin/env bash
# End-to-end: a one-frame run at the info level logs its start-up timeline,
# each stage with its time since the process began: the application thread's
# stages in order from the libraries loaded to the first frame, the shell's
# (the GL view, the intro video) among them; at the default level it logs
# none of it.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 1 \
    --no-startup-delay --log-level 1 > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep "Startup: " "$work/out.txt" | sed 's/^.*Startup: [0-9.]* ms (+[0-9.]* ms) //' > "$work/stages.txt"
# The shell's stages run beside the application thread's: each is there once.
for stage in "GL view made" "intro video starts" "intro video ended"; do
    [ "$(grep -cx "$stage" "$work/stages.txt")" = 1 ] || {
        echo "the stage '$stage' is not logged once"; cat "$work/stages.txt"; exit 1; }
done
grep -v -x -e "intro video starts" -e "intro video ended" "$work/stages.txt" > "$work/ordered.txt"
printf '%s\n' "libraries loaded" "options checked, console started" "GL view made" "engine start-up begins" \
    "data mounted" "renderer's GL context ready" "shader definitions loaded" "sound started" "engine ready" \
    "game ready" "scene preloaded" "scene data loaded" "scene set up" "start gate passed" "scene switched" \
    "first frame rendered" > "$work/expected.txt"
diff "$work/expected.txt" "$work/ordered.txt" || { echo "the start-up stages differ from the expected ones"; exit 1; }
# The times since the process began never go back.
grep -o "Startup: [0-9.]*" "$work/out.txt" | cut -d' ' -f2 | sort -c -g ||
    { echo "the timeline's times go back"; exit 1; }

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 1 \
    --no-startup-delay > "$work/default.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/default.txt"; exit 1; }
if grep -q "Startup: " "$work/default.txt"; then echo "the timeline shows at the default level"; exit 1; fi
echo "start-up timeline: $(grep "first frame rendered" "$work/out.txt")"

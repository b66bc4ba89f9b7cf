#!/usr/bin/env bash
# End-to-end: a one-frame run at the info level logs its start-up timeline,
# each stage with its time since the process began: the application thread's
# stages in order from the libraries loaded to the first frame, the shell's
# (the GL view, the intro video) among them; at the default level it logs
# none of it. With the player's tap at launch (--skip-intro) there is no
# intro video: the start gate opens as soon as the first scene is set up.
# The game maps no window library (SDL2) before main: only --window loads it.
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

# The tap at launch: the same stages without the intro video's, and the start
# gate, open before the scene is set up, holds it up for no video's length.
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 1 \
    --no-startup-delay --log-level 1 --skip-intro > "$work/skip.txt" 2>&1 || {
    echo "tessary --skip-intro exited with status $?"; cat "$work/skip.txt"; exit 1; }
grep -q "the player's tap at launch skips the launch images and the intro video" "$work/skip.txt" ||
    { echo "the tap at launch is not logged"; cat "$work/skip.txt"; exit 1; }
grep -v "tap at launch skips" "$work/skip.txt" > "$work/skip-rest.txt" || true
if grep -q -e "intro video" -e "AppShell: launch image" "$work/skip-rest.txt"; then
    echo "the intro showed with --skip-intro"; grep -e "intro video" -e "launch image" "$work/skip.txt"; exit 1
fi
grep "Startup: " "$work/skip.txt" | sed 's/^.*Startup: [0-9.]* ms (+[0-9.]* ms) //' > "$work/skip-stages.txt"
grep -v -x -e "intro video starts" -e "intro video ended" "$work/expected.txt" |
    diff - "$work/skip-stages.txt" || { echo "the --skip-intro run's stages differ from the expected ones"; exit 1; }
# The gate's wait, from "scene set up" to "start gate passed": none to speak
# of (a normal launch waits there for the rest of the demo's 1 s video, about
# 0.8 s of it), as the shell was in game-active mode long before.
gate_wait=$(grep -o "Startup: [0-9.]* ms (+[0-9.]* ms) start gate passed" "$work/skip.txt" | sed 's/.*(+\([0-9.]*\) ms).*/\1/')
awk -v wait="$gate_wait" 'BEGIN { exit !(wait < 500) }' ||
    { echo "the start gate waited $gate_wait ms after the scene was set up with --skip-intro"; exit 1; }

# Only a window needs SDL2: the program does not link it.
if readelf -d "$tessary" | grep -q "NEEDED.*libSDL2"; then
    echo "tessary links SDL2, which every run then loads before main"; exit 1
fi

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 1 \
    --no-startup-delay > "$work/default.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/default.txt"; exit 1; }
if grep -q "Startup: " "$work/default.txt"; then echo "the timeline shows at the default level"; exit 1; fi
echo "start-up timeline: $(grep "first frame rendered" "$work/out.txt")"
echo "with --skip-intro: $(grep "first frame rendered" "$work/skip.txt")"

#!/usr/bin/env bash
# End-to-end: tessary --script runs the demo's script, which reads the yard's
# entities, raises the camera's target, plays a sound entry, reports after two
# seconds of game time and rolls the barrel round the yard step by step on the
# game clock until a full circle is done, without a script error; it also
# reads the settings helper and calls the game's own script module (the
# rotating shield's angle search), makes a crate again from its template's
# GUID, gathers the crates next to a crate, and watches the barrel leave its
# starting place and come back with a vicinity monitor. It also defines a
# sequence action class with parameters, builds a sequence of its steps with
# waits between them (split into two tracks after the zero-length first
# step, the waits turned into start times), logs the steps and runs the
# sequence, which ends once the last step's start time and length are over.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 300 --frame-time 0.0333333 \
    --no-startup-delay --script common/scripts/Demo --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep -q "Initializing LUA wrapper..." "$work/log.txt" || { echo "the Lua state never started"; exit 1; }
grep -q "Demo.lua: rolling Barrel01 round the yard" "$work/log.txt" || {
    echo "the demo script did not start"; grep -i lua "$work/log.txt"; exit 1; }
if grep -q "LUA: error" "$work/log.txt"; then
    echo "the demo script failed:"; grep -A3 "LUA: error" "$work/log.txt"; exit 1
fi
grep -q "Demo.lua: settings: platform IPHONE, graphics quality [0-4], subtitles shown \(true\|false\)" "$work/log.txt" || {
    echo "the demo script did not read the settings helper"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: a shield attacked from 10 and 20 degrees turns to 355 (game entity types from 256)" "$work/log.txt" || {
    echo "the demo script did not reach the game's script module"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: the yard holds Crate01 at (-4, 3), Crate02 at (-3, 5), Crate03 at (24, -12); the scene root has [0-9]* entities" "$work/log.txt" || {
    echo "the demo script did not read the yard's entities"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: Crate01's template GUID makes a Crate" "$work/log.txt" || {
    echo "the demo script did not make a crate from its template GUID"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: the crates within 3 of Crate01: Crate01, Crate02$" "$work/log.txt" || {
    echo "the demo script's gatherer did not find the two near crates"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: the barrel left its starting place" "$work/log.txt" || {
    echo "the vicinity monitor did not see the barrel leave"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: the barrel is back at its starting place" "$work/log.txt" || {
    echo "the vicinity monitor did not see the barrel come back"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: the camera target rises to" "$work/log.txt" || {
    echo "the demo script did not move the camera's target"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: played the sound entry MainScreenButtonPressed" "$work/log.txt" || {
    echo "the demo script did not play its sound"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: 2.0 s of game time later the barrel is still rolling" "$work/log.txt" || {
    echo "the demo script's scheduled report did not come after 2 s of game time"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: the barrel has rolled a full circle" "$work/log.txt" || {
    echo "the barrel did not complete its circle"; exit 1; }
for step in 'step 1 "the convoy sets off" in track Steps at 0.0 s (DemoStep)' \
    'step 2 "the convoy reaches the bridge" in track Track001 at 1.0 s (DemoStep)' \
    'step 3 "the convoy is home" in track Track001 at 2.0 s (DemoStep)'; do
    grep -qF "Demo.lua: scripted $step" "$work/log.txt" || {
        echo "the scripted sequence does not hold: $step"; grep -i "Demo.lua: scripted" "$work/log.txt"; exit 1; }
done
grep -q "Demo.lua: the scripted sequence DemoScripted runs (true)" "$work/log.txt" || {
    echo "the scripted sequence did not start"; grep -i "Demo.lua" "$work/log.txt"; exit 1; }
grep -q "Demo.lua: the scripted sequence DemoScripted finished after 2\.[5-7] s of game time" "$work/log.txt" || {
    echo "the scripted sequence did not end 2.5 s into its run"; grep -i "DemoScripted" "$work/log.txt"; exit 1; }
grep -q "Closing LUA wrapper" "$work/log.txt" || { echo "the Lua state was not closed"; exit 1; }
echo "the demo script rolled the barrel a full circle"

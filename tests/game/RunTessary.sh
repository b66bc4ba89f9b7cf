#!/usr/bin/env bash
# End-to-end: tessary plays the packed demo headless for a number of frames,
# exits 0 and leaves PNG frames behind.
set -euo pipefail
tessary=$1
pack=$2
frame_colours=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 20 --no-startup-delay \
    --dump-every 10 --dump-folder "$work/frames" --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }

grep -q "Engine successfully initialized" "$work/log.txt" || { echo "engine did not start"; cat "$work/out.txt"; exit 1; }
grep -q "TovrinEngine closed" "$work/log.txt" || { echo "engine did not shut down"; exit 1; }
# The publisher SDK's session started at launch with the game's theme, and
# its data store (with the user id) is in the player's documents.
grep -q "\*\*\* appId tessary-velmo version 1.000000 theme tessary_velmo_01 lumeret-corvel 0.4 build 95 \*\*\*" \
    "$work/log.txt" || { echo "the publisher session did not start"; cat "$work/out.txt"; exit 1; }
grep -q "Session activation failed" "$work/log.txt" && { echo "the publisher session failed"; exit 1; }
[ -s "$work/documents/DataStore" ] || { echo "no publisher data store"; exit 1; }
grep -q "LMUniqueId" "$work/documents/DataStore" || { echo "no publisher user id"; exit 1; }
# The gameplay rules load from the pack at start-up, and nothing keeps levels from starting.
grep -q "InitGameData: common/iPhoneDamageConfig.bin loaded" "$work/log.txt" || {
    echo "the gameplay configurations did not load"; grep InitGameData "$work/log.txt"; exit 1; }
if grep -q "no level can start" "$work/log.txt"; then grep InitGameData "$work/log.txt"; exit 1; fi
# The session started its post queue, which kept its state on the way out.
grep -q "PostManager_haveSeenGlobalNews" "$work/documents/DataStore" || { echo "no post queue state"; exit 1; }
# The demo's screen (title and briefing panel) is built and shown over the scene.
grep -q "DemoScreen: the title and the briefing panel are shown" "$work/log.txt" || {
    echo "the demo screen was not shown"; exit 1; }
# --frames 20 presents exactly 20 frames, not one or two more on the way out.
grep -q "AppShell: 20 frames presented, 2 saved" "$work/log.txt" || {
    echo "not exactly 20 frames presented:"; grep "frames presented" "$work/log.txt"; exit 1; }
for frame in frame_00010.png frame_00020.png; do
    [ -s "$work/frames/$frame" ] || { echo "missing $frame"; ls -la "$work/frames"; exit 1; }
done
# A drawn scene, not a plain clear: the frame holds more than one colour.
read -r _ size colours _ < <("$frame_colours" "$work/frames/frame_00020.png")
[ "$colours" -gt 1 ] || { echo "frame frame_00020.png ($size) is all one colour"; exit 1; }
echo "tessary ran 20 frames and wrote its frames"

#!/usr/bin/env bash
# End-to-end: the demo battle told by its event log. Two headless runs with
# the same seed and frame time tell the same battle: the second run plays
# fewer frames, so its log must be the start of the first's. The log shows the towers rising, choosing the convoy,
# firing and hitting it, the scripted demolitions paying their rewards and a
# drop that the escort collects, and the demo's player using the abilities:
# placed, refused while cooling down, ended, the airstrike's run, the vacuum
# drawing one in, the damper field laid and cleared by its markers. The
# first run's frames show the battle's effects (EffectFrames.py) and the
# clouds' shade drifting over the field (CloudFrames.py); the second run,
# with --fast-gpu, plays the battle's first 100 frames and draws the sky's
# zoom blur (ZoomBlurFrames.py). The demo's route is drawn in the battle
# view's style (no junction arrow). (The README's first command repeats a
# longer stretch of the same battle byte for byte: ReadmeCommandsRun.)
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the runs go straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

run() {
    local name=$1 frames=$2
    shift 2
    "$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
        --frames "$frames" --frame-time 0.0666667 --seed 1234 --event-log "$work/$name.log" \
        --log-file "$work/$name.txt" "$@" > "$work/$name.out" 2>&1 || {
        echo "tessary exited with status $?"; cat "$work/$name.out"; exit 1; }
}
run first 420 --dump-every 100 --dump-folder "$work/frames"
# The second run's GPU affords the zoom blur: the same battle, its frames
# smeared towards the edges.
run second 100 --fast-gpu --dump-every 100 --dump-folder "$work/fast"

# No tactical map shows the demo's road: its route is drawn as the battle
# view draws it, without the junction's arrow over the battle.
grep -q "Tessary: road path of .* junctions to switch, battle view" "$work/first.txt" || {
    echo "the demo's route is not drawn in the battle view"; grep "road path" "$work/first.txt"; exit 1; }
lines=$(wc -l < "$work/first.log")
other=$(wc -l < "$work/second.log")
[ "$other" -lt "$lines" ] && lines=$other
[ "$lines" -gt 50 ] || { echo "the battle logs hold only $lines events"; exit 1; }
# The last step of the shorter run may be cut short: compare the steps before it.
last=$(tail -n 1 "$work/first.log" | cut -d' ' -f1)
other=$(tail -n 1 "$work/second.log" | cut -d' ' -f1)
[ "$other" -lt "$last" ] && last=$other
awk -v last="$last" '$1 < last' "$work/first.log" > "$work/first.common"
awk -v last="$last" '$1 < last' "$work/second.log" > "$work/second.common"
cmp -s "$work/first.common" "$work/second.common" || {
    echo "two runs with the same seed and input told different battles"
    diff "$work/first.common" "$work/second.common" | head -20; exit 1; }
for event in "created TOWER_C.1 TOWER_C" "target TOWER_C" "fired TOWER_C" "hit TOWER_" "destroyed TOWER_RES.1" \
             "reward TOWER_RES.1 resources=250" "drop type=1" "destroyed TOWER_BARYKADA_1.1" \
             "drop collected type=1" "ability placed BOOST" "ability refused SMOKE" "ability ended REPAIR" \
             "vacuum TOWER_VACUUM.1 draws" "ability damper holds" "ability damper off solved" \
             "ability strike AIRSTRIKE"; do
    grep -q "$event" "$work/first.log" || { echo "the battle log has no \"$event\""; head -40 "$work/first.log"; exit 1; }
done
grep -q "DemoBattle: 14 towers rise on their sites" "$work/first.txt" || { echo "the demo battle did not start"; exit 1; }
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/EffectFrames.py" "$work"/frames/*.png
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/CloudFrames.py" \
    "$work/frames/frame_00200.png" "$work/frames/frame_00400.png"
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/ZoomBlurFrames.py" \
    "$work/frames/frame_00100.png" "$work/fast/frame_00100.png"
echo "two seeded runs told the same battle ($(wc -l < "$work/first.log") events)"

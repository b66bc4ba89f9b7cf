#!/usr/bin/env bash
# End-to-end: the endless arena (tessary --arena DemoArena) played headless
# to its end, told by the event log. The squad is bought at the start,
# fights the towers and generators and is filled up as waves start. Two runs
# with the same seed and frame time spawn the same towers on the same
# placements with the same drops (compared up to the arena's end, which the
# shorter run reaches too); the log shows every wave started and won and the
# arena won after the last. The waves are started by the arena's sequence
# "NextWave" (its endless actions); each wave's generator walls rise with it
# and sink when it is won (but the last: the arena ends there). The arena's
# frames, from the view over the whole arena, show the road, the route's
# ribbon with its arrow over the crossroads and the waves' towers
# (ArenaFrames.py). Both runs play for the same player: the first run's win
# is stored in the profile but opens no campaign level (an arena is not the
# campaign's chain), so the second run's HQ offers the same units. The arena
# ends on its win panel, whose score is the results' score.
set -euo pipefail
tessary=$1
pack=$2
frame_colours=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the runs go straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

run() {
    "$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
        --arena DemoArena --frames 1100 --frame-time 0.2 --seed 4321 --event-log "$work/$1.log" \
        --dump-every 100 --dump-folder "$work/$1-frames" --log-file "$work/$1.txt" > "$work/$1.out" 2>&1 || {
        echo "tessary exited with status $?"; cat "$work/$1.out"; exit 1; }
}
run first
run second
! grep -h "Attempt to play nonexistent sound entry" "$work/first.txt" "$work/second.txt" || {
    echo "the arena played sound entries the sound table does not hold"; exit 1; }

for run in first second; do
    grep -q "endless won waves=5" "$work/$run.log" || {
        echo "the $run run did not win the arena"; grep -E "wave|endless" "$work/$run.log"; tail -20 "$work/$run.txt"; exit 1; }
done
for wave in 1 2 3 4 5; do
    grep -q "wave $wave area=CT" "$work/first.log" || { echo "wave $wave never started"; exit 1; }
done
[ "$(grep -c " endless triggers on" "$work/first.log")" -eq 5 ] || {
    echo "the waves were not started by the arena's sequence"; grep -E "wave|endless" "$work/first.log" | head; exit 1; }
[ "$(grep -Ec " walls generator_maly_sciany-1_00[034] rise" "$work/first.log")" -eq 5 ] &&
    [ "$(grep -Ec " walls generator_maly_sciany-1_00[034] sink" "$work/first.log")" -eq 4 ] || {
    echo "the generator walls did not rise and sink with the waves"; grep -E " (walls|wave) " "$work/first.log"; exit 1; }
grep -q " endless-hq kinds=0,1,2,3$" "$work/first.log" && grep -q " endless-hq kinds=0,1,2,3$" "$work/second.log" || {
    echo "the endless HQ did not follow the profile"; grep " endless-hq " "$work/first.log" "$work/second.log"; exit 1; }
grep -q " results level=Arena01 won score=" "$work/first.log" && ! grep -q " results opened " "$work/first.log" || {
    echo "the arena's results are not in the log, or it opened a campaign level"; grep " results " "$work/first.log"; exit 1; }
score=$(grep -o " results level=Arena01 won score=[0-9]*" "$work/first.log" | grep -o "[0-9]*$")
grep -q " panel win level=Arena01 score=$score " "$work/first.log" || {
    echo "the arena did not end on its win panel with the score $score"; grep -E " (panel|results) " "$work/first.log"; exit 1; }
[ -s "$work/documents/iPhoneDefUser/progress" ] || { echo "the profile's progress was not stored"; exit 1; }
grep -Eq "spawn TOWER_[A-Z_]+\.W1\.P[0-9]+ placement=[0-9]+ drop=[0-8]" "$work/first.log" || {
    echo "the log shows no spawned tower"; exit 1; }
# A tower that will leave a drop shows its drop marker once it stands.
grep -Eq " drop marker TOWER_[A-Z_]+\.W[0-9]\.P[0-9]+ type=[01267] shown" "$work/first.log" || {
    echo "no spawned tower showed its drop marker"; grep " drop " "$work/first.log" | head; exit 1; }
# The spawning, the waves and the result, in the same order.
grep -E " (spawn|wave|walls|endless) " "$work/first.log" | cut -d' ' -f2- > "$work/first.arena"
grep -E " (spawn|wave|walls|endless) " "$work/second.log" | cut -d' ' -f2- > "$work/second.arena"
cmp -s "$work/first.arena" "$work/second.arena" || {
    echo "two runs with the same seed played different arenas"; diff "$work/first.arena" "$work/second.arena" | head; exit 1; }
grep -q "Tessary: the squad starts at 0.0,0.0,-30.0" "$work/first.txt" &&
    [ "$(grep -Ec "^0 bought (TANK|APC|CRAWLER)\*[0-9]+ cost=" "$work/first.log")" -eq 4 ] || {
    echo "the squad was not put on the start flag and bought"; grep -E "bought|buy" "$work/first.log"; exit 1; }
grep -Eq " destroyed TOWER_[A-Z_]+\.W[0-9]\.P[0-9]+ by=(TANK|APC|CRAWLER)\*" "$work/first.log" || {
    echo "the squad destroyed no tower"; grep " destroyed " "$work/first.log"; exit 1; }
grep -q "EndlessWaveManager: 21 tower placements, 3 spawn areas" "$work/first.txt" || {
    echo "the arena was not set up"; grep -i "endless\|arena" "$work/first.txt" | head; exit 1; }
colours=$("$frame_colours" "$work/first-frames/frame_00500.png" | awk '{print $3}')
[ "${colours:-0}" -gt 50 ] || { echo "the arena's frame holds only ${colours:-0} colours"; exit 1; }
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/ArenaFrames.py" "$work"/first-frames/frame_*.png > "$work/frames.txt" || {
    echo "the arena's frames do not show it"; cat "$work/frames.txt"; exit 1; }
echo "two seeded runs played the same arena to its end ($(wc -l < "$work/first.arena") arena events)"

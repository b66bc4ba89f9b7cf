#!/usr/bin/env bash
# End-to-end: the two boss levels played headless to a win in fixed steps
# with the player's orders (data/input/BossMissionOrders.input), told by the
# event log.
# - The final boss level (tessary --level FinalBoss --scene FinalBoss) with
#   frames and the captured audio: the boss awakes, tracks, charges and fires
#   its body shot; the level's mortar volley of three shells charges (state
#   4), flies (state 5) and is done once every shell has landed; a respawn
#   wave runs; the convoy's strike brings the boss down, which dies only after
#   its dying delay (state 6, then "finalboss dies"). The squad's radio lines
#   are told with their subtitles; the audio holds sound and no voice is
#   missing.
# - The same level again with the same seed: the same event log, line for line.
# - The ray boss level (tessary --level BossRidge --scene BossRidge): the boss
#   is registered, rises, moves, fires its ray at the squad, lands and enters
#   its second phase.
set -euo pipefail
tessary=$1
pack=$2
orders=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts=$(cd "$(dirname "$0")" && pwd)

play() {
    local name=$1 level=$2
    shift 2
    "$scripts/AcceptTerms.sh" "$work/$name-documents"
    "$tessary" --data "$pack" --documents "$work/$name-documents" --device "$work/$name-device" --no-startup-delay \
        --level "$level" --scene "$level" --fixed-step --seed 2024 --input "$orders" --quit-after-mission 3 \
        --frames 3000 --log-file "$work/$name.txt" --event-log "$work/$name.log" "$@" > "$work/$name.out" 2>&1 || {
        echo "tessary ($name) exited with status $?"; tail -20 "$work/$name.out"; return 1; }
    ! grep -h "Attempt to play nonexistent sound entry" "$work/$name.txt" || {
        echo "tessary ($name) played sound entries the sound table does not hold"; return 1; }
}

expect_in_order() {
    local log=$1
    shift
    local line=0 event found
    for event in "$@"; do
        found=$(grep -n -- "$event" "$log" | awk -F: -v after="$line" '$1 > after { print $1; exit }')
        [ -n "$found" ] || { echo "the log $log has no \"$event\" after line $line"; grep -E " (finalboss|boss|mortar|sequence boss) " "$log" | head -40; exit 1; }
        line=$found
    done
}

play final FinalBoss --dump-every 100 --dump-folder "$work/frames" --audio-out "$work/final.wav"
grep -q " mission won level=M04 " "$work/final.log" || { echo "the final boss level was not won"; tail -5 "$work/final.log"; exit 1; }
expect_in_order "$work/final.log" "finalboss awakes VelmoHeart" "finalboss state 1" \
    "sequence boss mortar targets=3" "finalboss state 4" "finalboss state 5" "finalboss volley id=[0-9]* shells=3" \
    "mortar landed" "mortar landed" "mortar landed" "finalboss volley done" "finalboss wave radius=" \
    "finalboss state 3" "finalboss shot at=" "sequence damage-tower VelmoHeart" "finalboss state 6" "finalboss dies" \
    "destroyed VelmoHeart" "mission won level=M04"
grep -q ' speech voice=Speech/[a-z_0-9]* for=[0-9.]* subtitle="[^"]*"' "$work/final.log" || {
    echo "no radio line of the squad was told with its subtitle"; exit 1; }
# The dying boss lasts at least its 5 s (75 steps) from state 6 to its death.
dying=$(sed -n 's/^\([0-9]*\) finalboss state 6$/\1/p' "$work/final.log" | head -1)
died=$(sed -n 's/^\([0-9]*\) finalboss dies$/\1/p' "$work/final.log" | head -1)
[ $((died - dying)) -ge 75 ] || { echo "the boss died $((died - dying)) steps after it began dying"; exit 1; }
ls "$work/frames"/*.png > /dev/null 2>&1 || { echo "no frames were written"; exit 1; }
! grep -i "voices/.*\(not found\|cannot\|fail\)" "$work/final.txt" || { echo "a voice could not be played"; exit 1; }
# The captured audio is no silence.
rms=$(sox "$work/final.wav" -n stat 2>&1 | sed -n 's/^RMS *amplitude: *//p')
awk -v rms="$rms" 'BEGIN { exit !(rms > 0.01) }' || { echo "the captured audio is silent (RMS $rms)"; exit 1; }

# The same seed fights the same fight.
play again FinalBoss
cmp -s "$work/final.log" "$work/again.log" || {
    echo "the seeded runs differ"; diff "$work/final.log" "$work/again.log" | head -20; exit 1; }

play ridge BossRidge
grep -q " mission won level=M03 " "$work/ridge.log" || { echo "the ray boss level was not won"; tail -5 "$work/ridge.log"; exit 1; }
expect_in_order "$work/ridge.log" "boss registered at=-40.0,0.0,-85.0" "boss state 0" "boss state 3" "boss state 2" \
    "boss gun on" "boss target " "boss gun off" "boss state 1" "boss phase 2" "mission won level=M03"
echo "both boss levels were won; the final boss's fight repeated to the event"

#!/usr/bin/env bash
# End-to-end: a boss level played headless in fixed steps with the same
# seed twice, told by the event log:
#   RunTessaryBossMission.sh <tessary> <pack> <level> <orders>
# - with no input the squad that drives in is not won (it loses); the ray
#   boss level's run repeats to the event with the same seed;
# - the final boss level's won run is played twice side by side (so that a
#   fault that hangs on timing shows under the load) and the two event logs
#   are the same bytes: the heart's scatter into smoke, its shots and
#   volleys repeat with the seed;
# - with the player's orders (data/input/<level>Orders.input) the level is
#   won, and the log shows the boss fighting:
#   - BossRidge: the boss is registered, rises, flies over the road and its
#     ray fires at the squad's decoy, then at the parked squad under smoke;
#     it lands and enters its second phase, whose waves raise fallen towers
#     until the squad's units have destroyed its four boss towers, which
#     lets the level go;
#   - FinalBoss: the heart awakes with its aim, tracks, charges and fires its
#     body shot; a mortar volley of three shells flies, lands, hurts the
#     squad and is done; a respawn wave runs; the player's units shoot the
#     boss down to 0 HP and it dies after its dying delay (state 6, then
#     "finalboss dies"); the audio of that run holds sound.
# Both runs leave the levels' radio lines in the log with their subtitles.
set -euo pipefail
tessary=$1
pack=$2
level=$3
orders=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts=$(cd "$(dirname "$0")" && pwd)

play() {
    local name=$1 frames=$2
    shift 2
    "$scripts/AcceptTerms.sh" "$work/$name-documents"
    "$tessary" --data "$pack" --documents "$work/$name-documents" --device "$work/$name-device" --no-startup-delay \
        --level "$level" --scene "$level" --fixed-step --seed 2024 --quit-after-mission 3 --frames "$frames" \
        --log-file "$work/$name.txt" --event-log "$work/$name.log" "$@" > "$work/$name.out" 2>&1 || {
        echo "tessary ($name) exited with status $?"; tail -20 "$work/$name.out"; return 1; }
    ! grep -h "Attempt to play nonexistent sound entry" "$work/$name.txt" || {
        echo "tessary ($name) played sound entries the sound table does not hold"; return 1; }
}

expect_in_order() {
    local log=$1
    shift
    local line=0 event found
    for event in "$@"; do
        # awk reads grep's whole output: ending early would kill grep with
        # SIGPIPE, which pipefail and set -e turn into a silent failure.
        found=$(grep -n -- "$event" "$log" | awk -F: -v after="$line" '$1 > after && !found { print $1; found = 1 }')
        [ -n "$found" ] || { echo "the log $log has no \"$event\" after line $line"; grep -E " (finalboss|boss|mortar|sequence boss|order|mission) " "$log" | head -60; exit 1; }
        line=$found
    done
}

case "$level" in
BossRidge) idle_frames=900 frames=2400 code=M03 ;;
FinalBoss) idle_frames=2400 frames=2400 code=M04 ;;
*) echo "no checks for the level $level"; exit 1 ;;
esac

# No input: the squad drives in and is not won.
play idle "$idle_frames"
! grep -q " mission won " "$work/idle.log" || { echo "$level was won with no input"; exit 1; }
grep -q " mission lost level=$code " "$work/idle.log" || { echo "$level was not lost with no input"; tail -5 "$work/idle.log"; exit 1; }
# The same seed fights the same fight (the short ray boss level again).
if [ "$level" = BossRidge ]; then
    play again "$idle_frames"
    cmp -s "$work/idle.log" "$work/again.log" || {
        echo "the seeded runs differ"; diff "$work/idle.log" "$work/again.log" | head -20; exit 1; }
fi

# The player's orders: won. The final boss's fight is played twice at once
# and must repeat to the byte.
if [ "$level" = FinalBoss ]; then
    play orders "$frames" --input "$orders" --audio-out "$work/orders.wav" &
    first=$!
    play again "$frames" --input "$orders" --audio-out "$work/again.wav" &
    second=$!
    status=0
    wait "$first" || status=1
    wait "$second" || status=1
    [ "$status" -eq 0 ] || exit 1
    cmp -s "$work/orders.log" "$work/again.log" || {
        echo "the seeded runs with the orders differ"; diff "$work/orders.log" "$work/again.log" | head -20; exit 1; }
else
    play orders "$frames" --input "$orders"
fi
grep -q " mission won level=$code " "$work/orders.log" || { echo "$level was not won with its orders"; tail -5 "$work/orders.log"; exit 1; }
grep -q ' radio voice=Missions/[A-Za-z]*/Radio_[A-Za-z]* for=2.5 subtitle="[^"]*"' "$work/orders.log" || {
    echo "no radio line of the level was told with its subtitle"; exit 1; }
grep -q ' speech voice=Speech/[a-z_0-9]* for=[0-9.]* subtitle="[^"]*"' "$work/orders.log" || {
    echo "no radio line of the squad was told with its subtitle"; exit 1; }

if [ "$level" = BossRidge ]; then
    expect_in_order "$work/orders.log" "boss registered at=-40.0,0.0,-85.0" "boss state 0" "boss holds the level" \
        "boss state 2" "order ability DECOY" "boss gun on" "boss fires at DECOY" "boss gun off" "order ability SMOKE" "boss gun on" \
        "boss target [A-Z]*\*" "boss state 7" "boss state 1" "boss phase 2" "boss wave entries=" "boss wave raises " \
        "destroyed BossPod[A-Za-z]* by=[A-Z]*\*" "boss wreck 4" "boss lets the level go" "boss towers down" \
        "mission won level=M03"
    # Every boss tower fell to the player's units.
    [ "$(grep -c " destroyed BossPod[A-Za-z]* by=[A-Z]*\*[0-9]*$" "$work/orders.log")" -eq 4 ] || {
        echo "the boss towers did not all fall to the squad"; grep " destroyed BossPod" "$work/orders.log"; exit 1; }
else
    expect_in_order "$work/orders.log" "finalboss awakes VelmoHeart at=-30.0,0.0,96.0 heart=aims" "order switch at=-50.0,0.0,-56.0 done" \
        "sequence boss mortar targets=3" "finalboss state 4" "finalboss state 5" "finalboss volley id=[0-9]* shells=3" \
        "mortar landed" "hit VelmoHeart [A-Z]*\*[0-9]* damage=" "finalboss volley done" "finalboss state 1" "finalboss wave radius=" \
        "finalboss state 2" "finalboss state 3" "finalboss shot at=" \
        "hit [A-Z]*\*[0-9]* VelmoHeart damage=[0-9.]* hp=[0-9]\{1,2\}\.[0-9]$" "finalboss state 6" "finalboss dies" "destroyed VelmoHeart" "mission won level=M04"
    ! grep -q "sequence damage-tower VelmoHeart" "$work/orders.log" || { echo "a script damaged the boss"; exit 1; }
    # The dying boss lasts at least its 5 s (75 steps) from state 6 to its death.
    dying=$(sed -n 's/^\([0-9]*\) finalboss state 6$/\1/p' "$work/orders.log" | head -1)
    died=$(sed -n 's/^\([0-9]*\) finalboss dies$/\1/p' "$work/orders.log" | head -1)
    [ $((died - dying)) -ge 75 ] || { echo "the boss died $((died - dying)) steps after it began dying"; exit 1; }
    ! grep -i "voices/.*\(not found\|cannot\|fail\)" "$work/orders.txt" || { echo "a voice could not be played"; exit 1; }
    rms=$(sox "$work/orders.wav" -n stat 2>&1 | sed -n 's/^RMS *amplitude: *//p')
    awk -v rms="$rms" 'BEGIN { exit !(rms > 0.01) }' || { echo "the captured audio is silent (RMS $rms)"; exit 1; }
fi
echo "$level: lost with no input, won with its orders; the boss fought and fell"

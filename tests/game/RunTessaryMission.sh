#!/usr/bin/env bash
# End-to-end: the demo mission (tessary --level DemoMission) played headless
# to its end in fixed steps (one logic step per frame, whatever the wall
# clock) with the player's orders (data/input/DemoMissionOrders.input: the
# squad that drives in without them is lost), told by the event log. A run with the seed tells the stored
# mission step for step (tests/game/mission/data/DemoMission.log, written by
# an earlier run: a mission that did not repeat would differ from it;
# TESSARY_WRITE_EXPECTED=1 stores the run's log instead): the towers
# rise, the squad and the towers fight, the squad reaches the end zone, and
# the log's last line says how the mission ended and its score; the route
# ribbon along the transporter's way is built and drawn. A third run
# with the order keys places a repair in the yard whose multiplier trigger
# scales it, switches a junction and buys, upgrades and sells units; its log
# tells each order. Each run starts with a fresh player (its own documents),
# so that the profile the first win writes (the results, the next level
# opened) does not change the orders' run; the win's results are checked in
# the log and in the profile's files, and the score stored is the one the
# end line tells. The energizer beside the road is switched on past the
# gate, charges and discharges (its log lines).
set -euo pipefail
tessary=$1
pack=$2
expected=$3
orders=$4
play=$5
source "$(dirname "$0")/DemoMissionRun.sh"
run() {
    local name=$1
    shift
    play_demo_mission "$name" --quit-after-mission 3 --frames 6000 --event-log "$work/$name.log" "$@"
}
run first --input "$play"

last=$(tail -n 1 "$work/first.log")
case "$last" in
    *" mission won level=M01 score="*) ;;
    *) echo "the log does not end with the mission's end: $last"; tail -20 "$work/first.txt"; exit 1 ;;
esac
grep -q "Tessary: switching to the level DemoMission (chain 0, level 1)" "$work/first.txt" || {
    echo "the level was not started"; exit 1; }
# The route ribbon beside the road is built along the transporter's way and drawn.
grep -q "TransporterRibbon: TransporterWay shows the transporter's way, [0-9]* points from GRAPH_START" \
    "$work/first.txt" && grep -q "VKTPathRendererEntity: a route ribbon of [0-9]* segments, .* long, is drawn" \
    "$work/first.txt" || { echo "the transporter's route ribbon was not built and drawn"; grep -i "ribbon" "$work/first.txt"; exit 1; }
grep -q " trigger EndZone end-zone-entered by=" "$work/first.log" || {
    echo "the squad never reached the end zone"; grep " trigger " "$work/first.log"; exit 1; }
# The TANK's rage shot plays its CLOSE animation (no animation is missing).
if grep -q "Animation .* not found" "$work/first.txt"; then
    echo "an animation is missing:"; grep "Animation .* not found" "$work/first.txt" | sort -u | head; exit 1
fi
# The ambush sequence acted on the towers.
for action in "sequence spawn-towers group=AMBUSH towers=1" "sequence tower-invulnerable ScorcherGate on" \
              "sequence damage-tower ScorcherGate damage=60.0"; do
    grep -q "$action" "$work/first.log" || { echo "the log has no \"$action\""; grep " sequence " "$work/first.log"; exit 1; }
done
# A won mission leaves its results in the player's profile and opens the next level.
case "$last" in
    *" mission won "*)
        grep -q " results level=M01 won score=[0-9]* best=[0-9]* medals=[0-3],[0-3] flag=MissionDone_Normal" \
            "$work/first.log" && grep -q " results opened level=2 chain=0" "$work/first.log" || {
            echo "the win's results are not in the log"; grep " results " "$work/first.log"; exit 1; }
        for section in progress results stats; do
            [ -s "$work/first-documents/iPhoneDefUser/$section" ] || { echo "the profile has no $section section"; exit 1; }
        done
        # One score: the stored result's is the end line's.
        stored=$(sed -n 's/.* results level=M01 won score=\([0-9]*\) .*/\1/p' "$work/first.log")
        [ "$stored" = "$(echo "$last" | sed 's/.*score=\([0-9]*\).*/\1/')" ] || {
            echo "the stored score ($stored) is not the end line's: $last"; exit 1; } ;;
esac
# The energizer east of the road, switched on once the squad is past the
# gate, charges and discharges (the orders' squad leaves the gate scorcher
# standing, so it has nothing to bring back; MissionTest.cpp brings a fallen
# tower back).
for event in "sequence energizer Energizer on" "vacuum Energizer charged activated" \
             "vacuum Energizer discharges records=0"; do
    found=$(grep -n " $event" "$work/first.log" | tail -n 1 | cut -d: -f1)
    [ -n "$found" ] && [ "$found" -gt "${line:-0}" ] || {
        echo "the log has no \"$event\" after the energizer's earlier steps"
        grep -E " (vacuum|sequence energizer|destroyed ScorcherGate|created ScorcherGate)" "$work/first.log"; exit 1; }
    line=$found
done
matches_stored_log "$work/first.log" "$expected"

# The order keys, typed by the scripted input once the level runs.
run orders --input "$orders" --frames 420
for order in "order ability REPAIR" "ability scaled REPAIR timeout=" "order switch at=" "order buy TANK_A done" \
             "order upgrade unit=0 done" "order sell unit=" "order buy VIP refused"; do
    grep -q "$order" "$work/orders.log" || {
        echo "the orders' log has no \"$order\""; grep " order " "$work/orders.log"; exit 1; }
done
echo "the demo mission ended as the stored one: $last"

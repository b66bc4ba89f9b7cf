#!/usr/bin/env bash
# End-to-end: the harbour mission (the campaign's second level) played by
# scripted taps and order keys, the README's command (tessary --scene
# Harbour --level Harbour --fixed-step --seed 2024 --input
# data/input/HarbourOrders.input --event-log FILE --frames 4000), twice
# side by side: both event logs are the same step for step, the level's
# waits on the player end in their order (the first buy, then the convoy
# started and past both cranes of its escort), the crane junction branches
# on the squad, the ambush raises its tower, and the log ends with the
# mission won.
set -euo pipefail
tessary=$1
pack=$2
taps=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts=$(cd "$(dirname "$0")/.." && pwd)

run() {
    local name=$1
    "$scripts/AcceptTerms.sh" "$work/$name-documents"
    "$tessary" --data "$pack" --documents "$work/$name-documents" --device "$work/$name-device" --no-startup-delay \
        --scene Harbour --level Harbour --fixed-step --seed 2024 --quit-after-mission 3 --frames 4000 \
        --log-file "$work/$name.txt" --event-log "$work/$name.log" --input "$taps" > "$work/$name.out" 2>&1 || {
        echo "tessary ($name) exited with status $?"; tail -20 "$work/$name.out"; return 1; }
}
run first &
first=$!
run second &
second=$!
wait "$first"
wait "$second"

grep -q "Tessary: switching to the level Harbour (chain 0, level 2)" "$work/first.txt" || {
    echo "the harbour level was not started"; exit 1; }
! grep -h -E "Attempt to play nonexistent sound entry|\] Error: " "$work/first.txt" || {
    echo "the harbour run reported errors"; exit 1; }
cmp -s "$work/first.log" "$work/second.log" || {
    echo "two fixed-step runs of the harbour mission differ"; diff "$work/first.log" "$work/second.log" | head -20; exit 1; }
# The waits end in the level's order, each after the one before.
line=0
for event in " transporter escort CraneSouth at 0.38" " sequence transporter stop" " sequence spawn-towers group=AMBUSH towers=1" \
             " sequence wait ValidateBuyNUnits done" " sequence transporter start" " sequence branch CheckUnitCount yes" \
             " sequence branch ValidateTowerFromSetAlive yes" " transporter past escort CraneSouth" \
             " transporter past escort CraneNorth" " sequence wait WaitUntilTransportedSafe done" " sequence add-money 150 "; do
    found=$(grep -n -- "$event" "$work/first.log" | head -n 1 | cut -d: -f1)
    [ -n "$found" ] && [ "$found" -ge "$line" ] || { echo "the harbour log has no \"$event\" after the steps before it"; exit 1; }
    line=$found
done
last=$(tail -n 1 "$work/first.log")
case "$last" in
    *" mission won level=M02 score="*) ;;
    *) echo "the log does not end with the harbour won: $last"; exit 1 ;;
esac
echo "the harbour mission played twice alike to its win: $(grep -c ' sequence ' "$work/first.log") sequence events, $last"

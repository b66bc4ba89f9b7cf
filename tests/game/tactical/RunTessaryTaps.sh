#!/usr/bin/env bash
# End-to-end: the demo mission played by scripted taps alone, the README's
# command (tessary --level DemoMission --fixed-step --input
# data/input/PlayMissionByTaps.input --event-log FILE): every tap goes the
# road from the platform's touch through the tactical controller and the
# main screen to its widget - the tactical map turns a junction, the HQ
# panel buys a tank that flies in, the repair is placed on the squad - and
# the event log ends with the mission won.
set -euo pipefail
tessary=$1
pack=$2
taps=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before (the script's first touches then land in the game).
"$(dirname "$0")/../AcceptTerms.sh" "$work/documents"
"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --level DemoMission --fixed-step --seed 2024 --quit-after-mission 3 --frames 8000 \
    --event-log "$work/events.log" --log-file "$work/log.txt" --input "$taps" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; tail -20 "$work/out.txt"; exit 1; }
for event in " tactical tap at=.* switched a junction" " hq buy TANK_A done" " drop aircraft units=1" \
             " ability placed REPAIR"; do
    grep -q -- "$event" "$work/events.log" || {
        echo "the taps' log has no \"$event\""; grep -E " (tactical|hq|ability|drop) " "$work/events.log"; exit 1; }
done
last=$(tail -n 1 "$work/events.log")
case "$last" in
    *" mission won level=M02 score="*) ;;
    *) echo "the log does not end with the mission won: $last"; exit 1 ;;
esac
echo "played by taps: $(grep -c -E ' (tactical tap|hq |ability placed)' "$work/events.log") orders, $last"

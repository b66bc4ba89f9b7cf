#!/usr/bin/env bash
# End-to-end: the demo mission played by scripted taps alone, the README's
# command (tessary --level DemoMission --fixed-step --input
# data/input/PlayMissionByTaps.input --event-log FILE): every tap goes the
# road from the platform's touch through the tactical controller and the
# main screen to its widget - the tactical map turns a junction, the HQ
# panel buys a tank that flies in, the repair is placed on the squad - and
# the event log ends with the mission won. The camera keeps the squad in
# view to the end: from the HQ panel's close on, every dumped frame shows
# the squad's health bars near its centre (SquadInViewFrames.py; a quick tap
# on the ground once ended the camera's following and the squad drove out
# of view).
#
# The taps are keyed by frames and reach the game at exactly their frame, so
# the run tells the stored mission step for step (tests/game/tactical/data/
# PlayMissionByTaps.log; TESSARY_WRITE_EXPECTED=1 stores the run's log
# instead). Two runs of the README's command played side by side tell the
# same mission: ReadmeCommandsRun.
set -euo pipefail
tessary=$1
pack=$2
taps=$3
expected=$4
source "$(dirname "$0")/../DemoMissionRun.sh"
run() {
    play_demo_mission "$1" --quit-after-mission 3 --frames 8000 --event-log "$work/$1.log" --input "$taps" \
        --dump-every 100 --dump-folder "$work/$1-frames"
}
run first

for event in " tactical tap at=.* switched a junction" " hq buy TANK_A done resources=" " drop aircraft units=1" \
             " ability placed REPAIR"; do
    grep -q -- "$event" "$work/first.log" || {
        echo "the taps' log has no \"$event\""; grep -E " (tactical|hq|ability|drop) " "$work/first.log"; exit 1; }
done
last=$(tail -n 1 "$work/first.log")
case "$last" in
    *" mission won level=M01 score="*) ;;
    *) echo "the log does not end with the mission won: $last"; exit 1 ;;
esac
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")/.." python3 "$(dirname "$0")/SquadInViewFrames.py" \
    "$work"/first-frames/frame_01*.png || { echo "the camera lost the squad"; exit 1; }
matches_stored_log "$work/first.log" "$expected"
echo "played by taps as the stored mission: $(grep -c -E ' (tactical tap|hq |ability placed)' "$work/first.log") orders, $last"

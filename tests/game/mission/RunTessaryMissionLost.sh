#!/usr/bin/env bash
# End-to-end: the demo mission lost by selling the whole squad
# (data/input/SellTheSquad.input): a lost level keeps its score as the
# level's best in the profile (the event log's "results ... lost" line), and
# the run ends with the mission lost.
set -euo pipefail
tessary=$1
pack=$2
input=$3
source "$(dirname "$0")/../DemoMissionRun.sh"
play_demo_mission run --frames 400 --quit-after-mission 2 --input "$input" --event-log "$work/run.log"
results=$(grep -m1 " results level=M01 " "$work/run.log" || true)
case "$results" in
    *" results level=M01 lost score="*" best="*) ;;
    *) echo "the lost level stored no results: '$results'"; grep -E " (order|results|mission) " "$work/run.log"; exit 1 ;;
esac
score=$(sed -E 's/.* score=([0-9]+) .*/\1/' <<< "$results")
best=$(sed -E 's/.* best=([0-9]+) .*/\1/' <<< "$results")
[ "$score" -gt 0 ] && [ "$best" = "$score" ] || { echo "the lost level's score is not its best: $results"; exit 1; }
# One score: the end line tells the one the results kept; a loss earns no medal.
case "$results" in
    *" medals=0,0") ;;
    *) echo "the lost level earned medals: $results"; exit 1 ;;
esac
last=$(tail -n 1 "$work/run.log")
case "$last" in
    *" mission lost level=M01 score=$score "*) ;;
    *) echo "the run does not end with the mission lost: $last"; exit 1 ;;
esac
echo "the lost mission kept its score $score as the level's best"

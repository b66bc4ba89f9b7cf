#!/usr/bin/env bash
# End-to-end: the demo mission with its abilities placed by taps
# (tessary --level DemoMission --fixed-step --input UseAbilities.input), then
# `tessary --services-report` on the player's documents: the game services'
# database holds the score the win earned on the level's leaderboard and the
# campaign total, and the shares of the achievements the abilities counted
# (the repair's healing towards MilitaryNurse, the abilities used towards
# TheSuitWorksFine). A second launch of the game with the same documents
# keeps them, and the report after it is the same. A player whose sign-in
# the device refuses (launch setting "Game Center sign-in": "refused") has
# nothing in the report, and the run says that its scores were dropped.
set -euo pipefail
tessary=$1
pack=$2
abilities=$3
source "$(dirname "$0")/../DemoMissionRun.sh"

play_demo_mission won --quit-after-mission 3 --frames 8000 --event-log "$work/won.log" --input "$abilities"
"$tessary" --services-report --documents "$work/won-documents" > "$work/report.txt"
cat "$work/report.txt"
score=$(sed -n 's/.* results level=M01 won score=\([0-9]*\) .*/\1/p' "$work/won.log")
[ -n "$score" ] || { echo "the mission's results are not in the event log"; tail -5 "$work/won.log"; exit 1; }
for line in "  TessaryVelmo_Mission1 best $score (1 score)" "  TessaryVelmo_Campaign best $score (1 score)" \
            "leaderboards: 2" "  MilitaryNurse 54.2%" "  TheSuitWorksFine "; do
    grep -qF -- "$line" "$work/report.txt" || { echo "the report has no \"$line\""; exit 1; }
done
grep -q "\[GC\] Score reported: TessaryVelmo_Mission1=$score" "$work/won.txt" || {
    echo "the run did not report its score"; grep "\[gc\]\|\[GC\]" "$work/won.txt"; exit 1; }

# A restart of the game with the same player changes nothing.
"$tessary" --scene Demo --data "$pack" --documents "$work/won-documents" --device "$work/won-device" --no-startup-delay \
    --frames 20 > "$work/restart.out" 2>&1 || { echo "the restart failed"; tail -5 "$work/restart.out"; exit 1; }
"$tessary" --services-report --documents "$work/won-documents" > "$work/report-after.txt"
cmp -s "$work/report.txt" "$work/report-after.txt" || {
    echo "the report changed after a restart"; diff "$work/report.txt" "$work/report-after.txt"; exit 1; }

# The device refuses the sign-in: nothing is kept, and the run says so.
sed 's/"Game Center sign-in": "accepted"/"Game Center sign-in": "refused"/' "$pack/settings/Launch.json" \
    > "$work/Refused.json"
grep -q '"refused"' "$work/Refused.json"
play_demo_mission refused --quit-after-mission 3 --frames 8000 --input "$abilities" \
    --launch-settings "$work/Refused.json"
"$tessary" --services-report --documents "$work/refused-documents" > "$work/refused-report.txt"
grep -q "^achievements: 0$" "$work/refused-report.txt" && grep -q "^leaderboards: 0$" "$work/refused-report.txt" || {
    echo "a refused player's report is not empty"; cat "$work/refused-report.txt"; exit 1; }
grep -q "\[GC\] 2 scores dropped: the local player never signed in" "$work/refused.txt" || {
    echo "the refused run does not say that its scores were dropped"; grep "\[gc\]\|\[GC\]" "$work/refused.txt"; exit 1; }
echo "services report: score $score kept across a restart; a refused player keeps nothing"

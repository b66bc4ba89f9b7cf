#!/usr/bin/env bash
# End-to-end: the saved game. The demo mission is played in fixed steps
# with the seed until past its checkpoint ("GateCheckpoint", before the
# gate) and the run ends there (--frames), as a player who quits in the
# middle; a second run with --continue takes the level up again from the
# checkpoint and plays it to its end with the player's orders (the squad
# that drives on without them is lost). The second run's log tells the
# continue with the squad (units and their hit points), the money, the
# score and the standing towers that the first run's log told when it
# saved, and the level is won; the towers destroyed count towards the
# achievements the game services report. A third run on a copy of the documents
# whose save was cut short is refused with a line and starts the level
# afresh; the player's profile is still there. The win saves the start of
# the campaign's next level (the harbour): a continue after it starts there.
# A checkpoint whose file cannot be written is logged as not saved.
set -euo pipefail
tessary=$1
pack=$2
orders=$3
source "$(dirname "$0")/DemoMissionRun.sh"

# The first run: past the checkpoint, then the process ends.
play_demo_mission first --frames 250 --event-log "$work/first.log"
saved=$(grep " checkpoint saved scene=DemoMission " "$work/first.log" | tail -n 1) || {
    echo "the first run saved no checkpoint"; grep " trigger " "$work/first.log"; exit 1; }
grep -q "GameApplication: saved the game (mode 2, " "$work/first.txt" || { echo "no checkpoint written"; exit 1; }
[ -s "$work/first-documents/SavedGame.bin" ] || { echo "no saved game in the documents"; ls "$work/first-documents"; exit 1; }
# The documents as the first run left them, for the cut save below.
mkdir -p "$work/cut-documents"
cp -r "$work/first-documents/." "$work/cut-documents/"

# The second run continues on the same documents and device.
"$tessary" --data "$pack" --documents "$work/first-documents" --device "$work/first-device" --no-startup-delay \
    --continue --fixed-step --seed 2024 --log-file "$work/second.txt" --frames 6000 --quit-after-mission 3 \
    --input "$orders" --event-log "$work/second.log" > "$work/second.out" 2>&1 || {
    echo "tessary (continue) exited with status $?"; tail -20 "$work/second.out"; exit 1; }
grep -q "^0 continue scene=DemoMission chain=0 level=1$" "$work/second.log" || {
    echo "the second run did not continue the level"; head "$work/second.log"; exit 1; }
resumed=$(grep " continue checkpoint scene=DemoMission " "$work/second.log") || {
    echo "the checkpoint was not restored"; grep -i "checkpoint\|continue" "$work/second.txt" | head; exit 1; }
# The same squad, money, score and towers as when the checkpoint was saved.
[ "${saved#* checkpoint saved }" = "${resumed#* continue checkpoint }" ] || {
    echo "the continue differs from the checkpoint:"; echo "saved:   $saved"; echo "resumed: $resumed"; exit 1; }
# The squad goes on from the checkpoint, not from the level's start.
if grep -q "^0 created APC\*[0-9]* TANK_A hp=400.0 at=0.0,0.0,-99.6" "$work/second.log"; then
    echo "the squad started again at the level's start"; exit 1
fi
last=$(tail -n 1 "$work/second.log")
case "$last" in
    *" mission won level=M01 score="*) ;;
    *) echo "the continued mission was not won: $last"; exit 1 ;;
esac
# The win saves the start of the campaign's next level, the harbour.
grep -q "GameApplication: saved the game (mode 1, " "$work/second.txt" || {
    echo "the win did not save the next level's start"; grep "saved the game" "$work/second.txt"; exit 1; }
"$tessary" --data "$pack" --documents "$work/first-documents" --device "$work/first-device" --no-startup-delay \
    --continue --fixed-step --seed 2024 --log-file "$work/after.txt" --frames 30 --event-log "$work/after.log" \
    > "$work/after.out" 2>&1 || {
    echo "tessary (after the win) exited with status $?"; tail -20 "$work/after.out"; exit 1; }
grep -q "^0 continue scene=Harbour chain=0 level=2$" "$work/after.log" || {
    echo "the continue after the win did not start the harbour"; grep -i "continu" "$work/after.txt" | head; exit 1; }

# The towers destroyed over both runs count for the achievements, which the
# game services hold for the player.
[ -s "$work/first-documents/iPhoneDefUser/achievements" ] || { echo "the profile has no achievements section"; exit 1; }
"$tessary" --services-report --documents "$work/first-documents" > "$work/report.txt"
grep -q "^  tessaryvelmo_threat [0-9.]*%$" "$work/report.txt" && grep -q "^  tessaryvelmo_warmonger " "$work/report.txt" || {
    echo "the destroyed towers were not reported as achievement progress"; cat "$work/report.txt"; exit 1; }

# A save cut short: refused with a line, the level starts afresh, the profile stays.
full=$(mktemp -p "$work")
cp "$work/cut-documents/SavedGame.bin" "$full"
head -c 100 "$full" > "$work/cut-documents/SavedGame.bin"
"$tessary" --data "$pack" --documents "$work/cut-documents" --device "$work/cut-device" --no-startup-delay \
    --continue --level DemoMission --fixed-step --seed 2024 --log-file "$work/cut.txt" --frames 30 \
    --event-log "$work/cut.log" > "$work/cut.out" 2>&1 || {
    echo "tessary (cut save) exited with status $?"; tail -20 "$work/cut.out"; exit 1; }
grep -q "SavedGame: the local save is damaged" "$work/cut.txt" && \
    grep -q "Tessary: there is no saved game to continue" "$work/cut.txt" || {
    echo "the cut save was not refused"; grep -i "saved\|continu" "$work/cut.txt" | head; exit 1; }
grep -q "^0 created APC\*[0-9]* TANK_A hp=400.0 at=0.0,0.0,-99.6" "$work/cut.log" || {
    echo "the level did not start afresh after the refused save"; head "$work/cut.log"; exit 1; }
[ -s "$work/cut-documents/iPhoneDefUser/progress" ] || { echo "the profile went with the save"; exit 1; }
# A checkpoint whose file cannot be written (a folder in its place) is not
# one the event log calls saved.
mkdir -p "$work/blocked-documents/SavedGame.bin"
play_demo_mission blocked --frames 250 --event-log "$work/blocked.log"
grep -q " checkpoint not saved scene=DemoMission" "$work/blocked.log" && \
    ! grep -q " checkpoint saved " "$work/blocked.log" || {
    echo "a checkpoint that was not written is logged as saved"; grep " checkpoint " "$work/blocked.log"; exit 1; }
echo "continued from the checkpoint: $resumed; $last"

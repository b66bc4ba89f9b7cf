#!/usr/bin/env bash
# End-to-end: the campaign a new player plays. From a fresh profile (its own
# documents and device), by scripted taps (data/input/CampaignFirstMission.input):
# the terms and age screen, the logo, the start menu, the campaign's map,
# mission 1 (the convoy road) started, won, and the map again with mission 2
# announced - no level's place missing from the map. Then every level of
# every chain of the level list starts as a mission (tessary --level);
# a mission quit half way is continued from its checkpoint both with
# --continue and by the start menu's Resume; a mission lost by selling the
# squad keeps one score, earns no medal and opens the in-game menu once its
# panel is closed.
set -euo pipefail
tessary=$1
pack=$2
inputs=$3
levels=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# In its order, each after the one before.
expect_in_order() {
    local log=$1 line=0 found
    shift
    for step in "$@"; do
        found=$(tail -n +"$((line + 1))" "$log" | grep -n -m1 -F " $step" | cut -d: -f1) || true
        [ -n "$found" ] || { echo "$log lacks \"$step\" after line $line"; grep " menu \| mission \| results " "$log"; exit 1; }
        line=$((line + found))
    done
}

"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --fixed-step --seed 1234 \
    --frames 3400 --dump-every 100 --dump-folder "$work/frames" --input "$inputs/CampaignFirstMission.input" \
    --event-log "$work/campaign.log" > "$work/campaign.out" 2>&1 || {
    echo "the campaign run exited with status $?"; tail -20 "$work/campaign.out"; exit 1; }
expect_in_order "$work/campaign.log" "menu scene MainMenu page 10" "menu page 8" "menu page 4" \
    "menu switch-scene DemoMission" "mission start level=M01 scene=DemoMission difficulty=1" \
    "results opened level=2 chain=0" "mission won level=M01" "menu scene MainMenu page 4" "menu announce chain=0 level=2"
! grep -q "Mission area\|Mission flag" "$work/campaign.out" || {
    echo "the map lacks a level's place"; grep "Mission area\|Mission flag" "$work/campaign.out"; exit 1; }
[ "$(ls "$work/frames" | wc -l)" -eq 34 ] || { echo "the campaign run saved no 34 frames"; exit 1; }

# Every level of every chain starts as a mission of its chain and number.
python3 -c '
import json, sys
for c, chain in enumerate(json.load(open(sys.argv[1]))["properties"]["LevelChains"]):
    for level in chain["Levels"]:
        n = level["LevelNumber"]
        print(level["Scene"], "M%02d" % n if c == 0 else "C%02d_M%02d" % (c, n))
' "$levels" > "$work/levels.txt"
[ "$(wc -l < "$work/levels.txt")" -ge 6 ] || { echo "the level list holds too few levels"; cat "$work/levels.txt"; exit 1; }
"$(dirname "$0")/../AcceptTerms.sh" "$work/level-documents"
while read -r scene id; do
    "$tessary" --data "$pack" --documents "$work/level-documents" --device "$work/level-device" --level "$scene" \
        --no-startup-delay --fixed-step --seed 5 --frames 40 --event-log "$work/$scene.log" > "$work/$scene.out" 2>&1 || {
        echo "the level $scene exited with status $?"; tail -10 "$work/$scene.out"; exit 1; }
    grep -q "^0 mission start level=$id scene=$scene " "$work/$scene.log" || {
        echo "the level $scene did not start as $id"; head -5 "$work/$scene.log"; exit 1; }
done < "$work/levels.txt"

# Quit half way through mission 1 (past its checkpoint), then continue it.
"$tessary" --data "$pack" --documents "$work/quit-documents" --device "$work/quit-device" --fixed-step --seed 1234 \
    --frames 900 --input "$inputs/CampaignFirstMission.input" --event-log "$work/quit.log" > "$work/quit.out" 2>&1 || {
    echo "the quit run exited with status $?"; tail -20 "$work/quit.out"; exit 1; }
saved=$(grep -m1 " checkpoint saved scene=DemoMission " "$work/quit.log" | sed 's/.* scene=DemoMission //') || true
[ -n "$saved" ] || { echo "the quit run saved no checkpoint"; exit 1; }
cp -r "$work/quit-documents" "$work/resume-documents"
cp -r "$work/quit-device" "$work/resume-device"
"$tessary" --data "$pack" --documents "$work/quit-documents" --device "$work/quit-device" --continue \
    --no-startup-delay --fixed-step --seed 1234 --frames 60 --event-log "$work/continue.log" > "$work/continue.out" 2>&1 || {
    echo "the --continue run exited with status $?"; tail -20 "$work/continue.out"; exit 1; }
expect_in_order "$work/continue.log" "continue scene=DemoMission chain=0 level=1" \
    "continue checkpoint scene=DemoMission $saved"
# The start menu's Resume (the logo's Go, then Resume) goes on from the same checkpoint.
printf 'f=40 tap 0.5 0.703\nf=120 tap 0.5 0.233\n' > "$work/resume.input"
"$tessary" --data "$pack" --documents "$work/resume-documents" --device "$work/resume-device" \
    --no-startup-delay --fixed-step --seed 1234 --frames 200 --input "$work/resume.input" \
    --event-log "$work/resume.log" > "$work/resume.out" 2>&1 || {
    echo "the Resume run exited with status $?"; tail -20 "$work/resume.out"; exit 1; }
expect_in_order "$work/resume.log" "menu page 8" "menu switch-scene DemoMission" \
    "continue checkpoint scene=DemoMission $saved"

# A mission lost by selling the squad: one score for its results and its
# end line, no medal, and the in-game menu once the lost panel is closed.
(cat "$inputs/SellTheSquad.input"; echo "f=350 tap 0.5 0.5") > "$work/lost.input"
"$tessary" --data "$pack" --documents "$work/level-documents" --device "$work/level-device" --level DemoMission \
    --no-startup-delay --fixed-step --seed 2024 --frames 400 --input "$work/lost.input" \
    --event-log "$work/lost.log" > "$work/lost.out" 2>&1 || {
    echo "the lost run exited with status $?"; tail -20 "$work/lost.out"; exit 1; }
score=$(sed -n 's/.* results level=M01 lost score=\([0-9]*\) best=[0-9]* medals=0,0$/\1/p' "$work/lost.log")
[ -n "$score" ] || { echo "the lost mission's results: $(grep " results " "$work/lost.log")"; exit 1; }
expect_in_order "$work/lost.log" "panel lost level=M01 score=$score " "menu in-game after loss" \
    "mission lost level=M01 score=$score "
echo "campaign: mission 1 from a new profile won and mission 2 announced; $(wc -l < "$work/levels.txt") levels start;" \
    "continue and Resume; a loss keeps its score $score and opens the in-game menu"

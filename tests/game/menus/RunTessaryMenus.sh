#!/usr/bin/env bash
# End-to-end: the front end. A first launch without a scene option (the
# README's first command) shows the logo, the start menu and the campaign's
# map and starts mission 1, the convoy road. A run with --scene loads the
# named scene without the menus. A run launched without a scene option (so
# through the front end, as --menus asks) goes, by scripted taps
# (data/input/MenusToMission.input), from the logo's Go to the start menu,
# the campaign's mission selector, the demo mission's marker and Normal,
# plays the mission to its win and, once the win panel's card is closed,
# is back on the campaign's map with mission 2 announced. The event log
# tells each page and the switch; the frames are saved.
set -euo pipefail
tessary=$1
pack=$2
inputs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/../AcceptTerms.sh" "$work/documents"

# The README's first command, played on past its 240 frames: a new player's
# launch without a scene option answers the terms, shows the logo, and the
# taps go on to the start menu, the campaign's map and into mission 1;
# nothing of the demo battle's fighting is logged.
"$tessary" --data "$pack" --documents "$work/new-documents" --device "$work/new-device" --fixed-step --seed 1234 \
    --frames 300 --dump-every 60 --dump-folder "$work/launch-frames" --input "$inputs/FirstLaunchMenus.input" \
    --event-log "$work/launch.log" > "$work/launch.out" 2>&1 || {
    echo "the first launch exited with status $?"; tail -20 "$work/launch.out"; exit 1; }
launch_pages=$(grep -o " menu .*" "$work/launch.log" | tr '\n' '|')
[ "$launch_pages" = " menu scene MainMenu page 10| menu page 8| menu page 4| menu switch-scene DemoMission frame=247|" ] ||
    { echo "the first launch's pages: $launch_pages"; exit 1; }
grep -q "^0 mission start level=M01 scene=DemoMission difficulty=1$" "$work/launch.log" ||
    { echo "the first launch did not start mission 1"; exit 1; }
# Nothing of the demo battle's fighting is logged before the mission.
! sed '/ menu switch-scene /q' "$work/launch.log" | grep -q " fired \| hit " ||
    { echo "the first launch played the battle"; exit 1; }
! grep -q "Mission area\|Mission flag" "$work/launch.out" || { echo "the map lacks a level's place"; exit 1; }
[ "$(ls "$work/launch-frames" | wc -l)" -eq 5 ] || { echo "the first launch saved no five frames"; exit 1; }

# --scene starts a named scene directly, without the menus.
"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --scene MainMenu \
    --no-startup-delay --fixed-step --frames 20 > "$work/scene.out" 2>&1 || {
    echo "the --scene run exited with status $?"; tail -20 "$work/scene.out"; exit 1; }
grep -q "EntityManager: scene MainMenu loaded" "$work/scene.out" || { echo "--scene loaded no MainMenu"; exit 1; }

# The in-game menu's run below starts from the same documents.
cp -r "$work/documents" "$work/revert-documents"

"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" \
    --no-startup-delay --fixed-step --seed 7 --input "$inputs/MenusToMission.input" --frames 3300 \
    --event-log "$work/menus.log" --dump-every 300 --dump-folder "$work/frames" --log-file "$work/menus.txt" \
    > "$work/menus.out" 2>&1 || { echo "the menus run exited with status $?"; tail -20 "$work/menus.out"; exit 1; }

# The pages in their order, each after the one before.
expected=("menu scene MainMenu page 10" "menu page 8" "menu page 4" "menu switch-scene DemoMission"
          "mission start level=M01 scene=DemoMission" "panel win level=M01" "mission won level=M01"
          "menu return after level" "menu scene MainMenu page 4" "menu announce chain=0 level=2")
line=0
for step in "${expected[@]}"; do
    found=$(tail -n +"$((line + 1))" "$work/menus.log" | grep -n -m1 -F " $step" | cut -d: -f1) || true
    [ -n "$found" ] || { echo "the event log lacks \"$step\" after line $line"; cat "$work/menus.log" | grep " menu \| panel "; exit 1; }
    line=$((line + found))
done
[ "$(ls "$work/frames" | wc -l)" -ge 7 ] || { echo "the frames were not saved"; ls "$work/frames"; exit 1; }

# The in-game menu on a new player's documents: past the gate's checkpoint, Last checkpoint and Yes take the level back to the
# checkpoint's saved state; later Restart and Yes start it afresh (its
# first unit where the level places it, at full health).
"$tessary" --data "$pack" --documents "$work/revert-documents" --device "$work/revert-device" \
    --no-startup-delay --fixed-step --seed 7 --input "$inputs/MenusRevertRestart.input" --frames 1760 \
    --event-log "$work/revert.log" > "$work/revert.out" 2>&1 || {
    echo "the revert run exited with status $?"; tail -20 "$work/revert.out"; exit 1; }
saved=$(grep -m1 " checkpoint saved scene=DemoMission " "$work/revert.log" | sed 's/.* scene=DemoMission //') || true
[ -n "$saved" ] || { echo "the revert run saved no checkpoint"; exit 1; }
expected=("menu revert scene=DemoMission" "continue checkpoint scene=DemoMission $saved"
          "menu restart scene=DemoMission" "created APC*41 TANK_A hp=400.0 at=0.0,0.0,-99.6")
line=0
for step in "${expected[@]}"; do
    found=$(tail -n +"$((line + 1))" "$work/revert.log" | grep -n -m1 -F " $step" | cut -d: -f1) || true
    [ -n "$found" ] || { echo "the revert run's log lacks \"$step\" after line $line"; grep " menu \| continue " "$work/revert.log"; exit 1; }
    line=$((line + found))
done
! grep -q " flow restart " "$work/revert.log" || { echo "the in-game menu restarted the scene in place of its own restart"; exit 1; }

# The start menu's score centre button opens the achievements list over the menus.
"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" \
    --no-startup-delay --fixed-step --seed 3 --input "$inputs/MenusToAchievements.input" --frames 300 \
    --event-log "$work/achievements.log" --log-file "$work/achievements.txt" > "$work/achievements.out" 2>&1 || {
    echo "the achievements run exited with status $?"; tail -20 "$work/achievements.out"; exit 1; }
grep -q " menu score-centre" "$work/achievements.log" || { echo "the start menu opened no score centre"; exit 1; }
grep -q "ScoreCenter: opened on its Achievements tab" "$work/achievements.txt" ||
    { echo "the score centre did not open on its achievements list"; exit 1; }
echo "menus: logo, start menu, campaign, the demo mission won and back to the map; revert, restart; achievements"

#!/usr/bin/env bash
# End-to-end: a level whose data cannot be used does not start, so nothing
# can be won or stored. Each run reads the cooked data through a folder of
# its own (links to the build's cooked tree) with one file missing or cut:
# - "tessary --arena DemoArena" without the arena's endless file, and with
#   that file cut short: the log says why the arena cannot start, no wave
#   runs, no arena is won and the player's profile keeps no result;
# - "tessary --level DemoMission" without the damage configuration: the log
#   says no level can start, no mission runs (no mission line at the end)
#   and the profile keeps no result.
# A run asked for a level it cannot start ends with status 1 (a run that
# could not do what it was asked).
set -euo pipefail
tessary=$1
data=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME FILE HOW [tessary options...]: FILE of the cooked tree removed
# (HOW "missing") or cut to its first 40 bytes (HOW "cut"), then 300 fixed
# steps played as a player who accepted the terms before.
run() {
    local name=$1 file=$2 how=$3
    shift 3
    cp -rs "$data" "$work/$name-data"
    rm "$work/$name-data/$file"
    [ "$how" = cut ] && head -c 40 "$data/$file" > "$work/$name-data/$file"
    "$(dirname "$0")/../AcceptTerms.sh" "$work/$name-documents"
    local status=0
    "$tessary" --scene Demo --data "$work/$name-data" --directories --documents "$work/$name-documents" \
        --device "$work/$name-device" --no-startup-delay --fixed-step --seed 7 --frames 300 \
        --event-log "$work/$name.log" --log-file "$work/$name.txt" "$@" > "$work/$name.out" 2>&1 || status=$?
    [ "$status" -eq 1 ] || { echo "tessary ($name) exited with status $status, not 1"; tail -20 "$work/$name.out"; exit 1; }
}

# nothing_played NAME: no wave, no end of a level, no result in the log or the profile.
nothing_played() {
    if grep -Eq " (wave|endless|mission|results) " "$work/$1.log"; then
        echo "the $1 run played a level it cannot start:"; grep -E " (wave|endless|mission|results) " "$work/$1.log"; exit 1
    fi
    [ ! -s "$work/$1-documents/iPhoneDefUser/results" ] || { echo "the $1 run stored a result"; exit 1; }
}

for how in missing cut; do
    run "arena-$how" Scenes/DemoArena.Endless.Bin "$how" --arena DemoArena
    grep -q "LoadEndlessConfig: Scenes/DemoArena.Endless.Bin is missing or damaged" "$work/arena-$how.txt" &&
        grep -q "GameSession: endless level DemoArena cannot start without its endless configuration" \
            "$work/arena-$how.txt" || {
        echo "the arena without its endless file ($how) did not say why it cannot start"
        grep -i "endless\|arena" "$work/arena-$how.txt" | head; exit 1; }
    nothing_played "arena-$how"
done

run mission Common/iPhoneDamageConfig.bin missing --level DemoMission
grep -q "InitGameData: common/iPhoneDamageConfig.bin is missing or unreadable; no level can start" \
    "$work/mission.txt" && grep -q "GameSession: level DemoMission cannot start" "$work/mission.txt" || {
    echo "the mission without its damage configuration did not say why it cannot start"
    grep -i "InitGameData\|GameSession" "$work/mission.txt" | head; exit 1; }
nothing_played mission
echo "no level started on data it cannot use (arena without or with a cut endless file, mission without damage)"

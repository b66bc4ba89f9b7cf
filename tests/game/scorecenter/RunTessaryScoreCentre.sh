#!/usr/bin/env bash
# End-to-end: the demo mission played by taps (the README's mission: its
# repairs unlock MilitaryNurse), then the demo score service (score_host) on
# that player's game services and `tessary --score-service URL --script
# common/scripts/Demo --input OpenScoreCentre.input`: the scripted keys type
# the console command that opens the score centre over the first scene, its
# Achievements tab asks the service once and its frame shows each
# achievement's share as the services report gives it (ScoreCentreFrames.py).
# Then `tessary --score-centre` (opened at once) with a launch settings file
# whose game secret the service does not know: every request is refused
# (403), and after the 20 s time-out (of the game's clock) the notifier
# shows the connection warning over a list without progress.
set -euo pipefail
source "$(dirname "$0")/../LocalHost.sh"
tessary=$1
pack=$2
score_host=$3
demo=$4
taps=$5
open_input=$6
frames_check=$(cd "$(dirname "$0")" && pwd)/ScoreCentreFrames.py
export PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(cd "$(dirname "$0")/.." && pwd)"
host=""
source "$(dirname "$0")/../DemoMissionRun.sh"

play_demo_mission won --quit-after-mission 3 --frames 8000 --input "$taps"
"$tessary" --services-report --documents "$work/won-documents" > "$work/report.txt"
cat "$work/report.txt"

# start_host NAME: the demo score service on the player's documents; its port in $port.
start_host() {
    "$score_host" --settings "$pack/settings/Launch.json" --demo "$demo" --port-file "$work/$1.port" \
        --documents "$work/won-documents" --log "$work/$1-requests.txt" > "$work/$1-host.out" 2>&1 &
    host=$!
    port=$(wait_for_port "$work/$1.port" "$host" "$work/$1-host.out")
}
trap '[ -z "$host" ] || kill "$host" 2>/dev/null || true; rm -rf "$work"' EXIT

# open_score_centre NAME FRAMES [options]: tessary on the demo score service, a frame saved every 20.
open_score_centre() {
    local name=$1 frames=$2
    shift 2
    "$tessary" --scene Demo --data "$pack" --documents "$work/won-documents" --device "$work/won-device" --no-startup-delay \
        --frame-time 0.05 --frames "$frames" --dump-every 20 --dump-folder "$work/$name-frames" \
        --score-service "http://127.0.0.1:$port" --log-file "$work/$name.txt" "$@" > "$work/$name.out" 2>&1 || {
        echo "tessary ($name) exited with status $?"; tail -20 "$work/$name.out"; exit 1; }
}

start_host online
open_score_centre online 100 --script common/scripts/Demo --input "$open_input"
grep -q "ScoreCenter: opened on its Achievements tab" "$work/online.txt" || {
    echo "the console command did not open the score centre"; grep -i "scorecenter\|lua" "$work/online.txt"; exit 1; }
grep -q "ScoreCenter: 5 achievements listed (from the score service)" "$work/online.txt" || {
    echo "the Achievements tab was not filled from the service"; grep -i "scorecenter" "$work/online.txt"; exit 1; }
[ "$(grep -c "GET /v1/achievements 200" "$work/online-requests.txt")" = 1 ] || {
    echo "the service was not asked once"; cat "$work/online-requests.txt"; exit 1; }
python3 "$frames_check" "$work/report.txt" "$work/online-frames/frame_00100.png"

# A secret the service does not know: refused, then the time-out's warning.
sed 's/"Score service game secret": "[^"]*"/"Score service game secret": "not-the-secret"/' \
    "$pack/settings/Launch.json" > "$work/Refused.json"
open_score_centre refused 460 --score-centre --launch-settings "$work/Refused.json"
grep -q "GET /v1/achievements 403" "$work/online-requests.txt" || {
    echo "the service did not refuse the wrong secret"; cat "$work/online-requests.txt"; exit 1; }
! grep -q "not-the-secret" "$work/online-requests.txt" "$work/refused.txt" || { echo "the secret was logged"; exit 1; }
grep -q "Notify added ScoreService/InternetConnectionProblem" "$work/refused.txt" || {
    echo "no connection warning after the time-out"; grep -i "score\|notify" "$work/refused.txt"; exit 1; }
python3 "$frames_check" --offline "$work/refused-frames/frame_00440.png"
echo "score centre: the achievements' shares from the score service; a refused service times out with a warning"

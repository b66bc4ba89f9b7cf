#!/usr/bin/env bash
# End-to-end: the demo score service (score_host on a port it picks) and
# `tessary --score-centre --input WalkScoreCentre.input` on a first launch:
# scripted taps and typed text walk the score centre's four other tabs. The
# service's request log shows the profile saved, the search, the friend
# added, the challenge sent and the scores asked for; the game's log the
# lists each tab showed; and a frame of each tab shows it as the walk left
# it (ScoreCentreWalkFrames.py).
# Usage: RunTessaryScoreCentreWalk.sh TESSARY PACK SCORE_HOST DEMO.json WALK.input
set -euo pipefail
tessary=$1
pack=$2
score_host=$3
demo=$4
walk=$5
export PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(cd "$(dirname "$0")/.." && pwd)"
frames_check="$(cd "$(dirname "$0")" && pwd)/ScoreCentreWalkFrames.py"
work=$(mktemp -d)
host=""
trap '[ -z "$host" ] || kill "$host" 2>/dev/null || true; rm -rf "$work"' EXIT

"$score_host" --settings "$pack/settings/Launch.json" --demo "$demo" --port-file "$work/port" \
    --log "$work/requests.txt" > "$work/host.out" 2>&1 &
host=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port" 2>/dev/null) || { echo "score_host did not start"; cat "$work/host.out"; exit 1; }

# The README's command, with scratch folders for the player and the device.
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --score-centre \
    --score-service "http://127.0.0.1:$port" --no-startup-delay --frame-time 0.05 --frames 640 \
    --input "$walk" --dump-every 10 --dump-folder "$work/frames" --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; tail -20 "$work/out.txt"; exit 1; }

fail() { echo "$1"; echo "--- requests"; cat "$work/requests.txt"; echo "--- score centre"; grep "ScoreCenter" "$work/log.txt"; exit 1; }
for request in "profile/update 200" "friends/search 200" "friends/add 200" "challenges/confirm 200" "scores 200"; do
    grep -q "GET /v1/$request" "$work/requests.txt" || fail "the service was not asked for $request"
done
for line in "the profile update answered 0" "1 players found" "3 friends listed" "challenge confirmed" \
    "1 lines on the page ChallengesHistory" "4 scores of TessaryVelmo_Campaign listed"; do
    grep -q "ScoreCenter: $line" "$work/log.txt" || fail "the game's log lacks \"$line\""
done
python3 "$frames_check" "$work/frames"
echo "score centre walk: profile saved, friend added, challenge sent, scores listed; a frame of each tab"

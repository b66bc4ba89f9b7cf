#!/usr/bin/env bash
# End-to-end: the demo mission's achievements and scores reach the local
# social host as the publisher SDK's signed reports, and the game's launch
# posts an analytics report with the analytics session keys.
#  1. The local host starts with the application's key (it checks each
#     report's signature with it).
#  2. The SDK's interface counts as shown (signed reports wait until it was):
#     `lumeret --ui-activated start` on the player's documents.
#  3. The demo mission is won by its orders in fixed steps against the host.
# The host's log then holds the achievement and score reports, each with a
# valid signature, and no invalid one; the analytics report carries
# clientsessionid, lastsessionlength, minssincelast, gamesession and the
# extra session data. No log line of the run holds the secret key.
# RunTessaryServicePosts.sh <tessary> <pack> <lumeret> <terms_server>
set -euo pipefail
source "$(dirname "$0")/LocalHost.sh"
tessary=$1
pack=$2
lumeret=$3
terms_server=$4
work=$(mktemp -d)
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

setting() { sed -n "s/.*\"$1\": *\"\\([^\"]*\\)\".*/\\1/p" "$pack/settings/Launch.json"; }
app=$(setting "Publisher application id")
key=$(setting "Publisher secret key")
[ -n "$app" ] && [ -n "$key" ] || { echo "no publisher id or key in the launch settings"; exit 1; }

LUMERET_HOST_APP_KEYS="$app:$key" "$terms_server" "$work/port" "$work/host.log" > "$work/server.txt" 2>&1 &
server=$!
host="http://127.0.0.1:$(wait_for_port "$work/port" "$server" "$work/server.txt")"
with_setting "Publisher social host" "$host" "$pack/settings/Launch.json" "$work/Launch.json"
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$lumeret" --settings "$work/Launch.json" --bundle "$pack" --documents "$work/documents" --caches "$work/caches" \
    --device "$work/device" --ui-activated start > "$work/lumeret.txt" 2>&1 || {
    echo "lumeret start failed"; cat "$work/lumeret.txt"; exit 1; }
"$tessary" --data "$pack" --launch-settings "$work/Launch.json" --documents "$work/documents" \
    --device "$work/device" --no-startup-delay --level DemoMission --fixed-step --seed 2024 --frames 6000 \
    --input "$(dirname "$0")/../../data/input/DemoMissionOrders.input" --event-log "$work/game.log" \
    --quit-after-mission 3 --log-file "$work/game.txt" > "$work/game.out" 2>&1 || {
    echo "tessary exited with status $?"; tail -20 "$work/game.out"; exit 1; }

reports() { grep -c "^REPORT $1 .* signature=valid$" "$work/host.log" || true; }
[ "$(reports achievement_obtained)" -ge 1 ] || { echo "no signed achievement report"; cat "$work/host.log"; exit 1; }
[ "$(reports leaderboard_score_obtained)" -ge 1 ] || { echo "no signed score report"; cat "$work/host.log"; exit 1; }
! grep -q "signature=invalid" "$work/host.log" || { echo "a report's signature is invalid"; grep "^REPORT" "$work/host.log"; exit 1; }
# The mission won by its orders; its end line's score is the one reported.
score=$(sed -n 's/.* mission won level=M01 score=\([0-9]*\) .*/\1/p' "$work/game.log")
[ -n "$score" ] || { echo "the demo mission was not won: $(tail -n 1 "$work/game.log")"; exit 1; }
grep -q "^REPORT leaderboard_score_obtained leaderboardID=.* value=$score.000000 " "$work/host.log" || {
    echo "the mission's score did not reach the host"; grep "^REPORT" "$work/host.log"; exit 1; }
for analytics_key in clientsessionid lastsessionlength minssincelast gamesession extrasessiondata \
                     clientSessionPostIndex clientSessionStartTimestamp; do
    grep -q "^ANALYTICS.* $analytics_key\\b" "$work/host.log" || {
        echo "the game's analytics report has no $analytics_key"; grep "^ANALYTICS" "$work/host.log"; exit 1; }
done
! grep -qF "$key" "$work/game.txt" "$work/game.out" "$work/lumeret.txt" "$work/host.log" || {
    echo "a log line holds the secret key"; exit 1; }
grep "^REPORT" "$work/host.log"
echo "the host took $(reports achievement_obtained) achievement and $(reports leaderboard_score_obtained)" \
     "score reports, all signed; the analytics report carries the session keys"

#!/usr/bin/env bash
# End-to-end: the game starts the publisher's offers session at launch
# against the launch settings' "Publisher offers host".
#  1. Without an offers host nothing starts, and one console line says so.
#  2. Against the local offers host the session starts with the game's
#     application id, fetches the feed, downloads the offers' images and
#     unpacks the interstitial's package into the device's caches.
# RunTessaryOffers.sh <tessary> <pack> <offers_test_host>
set -euo pipefail
source "$(dirname "$0")/LocalHost.sh"
tessary=$1
pack=$2
offers_host=$3
work=$(mktemp -d)
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

run() {  # run <launch settings> <log file>
    "$tessary" --scene Demo --data "$pack" --launch-settings "$1" --documents "$work/documents" --device "$work/device" \
        --seconds 6 --fps 30 --no-startup-delay --log-file "$2" --log-level 1 > "$work/out.txt" 2>&1 || {
        echo "tessary exited with status $?"; tail -20 "$work/out.txt"; exit 1; }
}

run "$pack/settings/Launch.json" "$work/no-host.txt"
grep -qF 'no "Publisher offers host" in the launch settings; the offers session does not start' \
    "$work/no-host.txt" || { echo "no line says the offers session did not start"; exit 1; }
! grep -qF "Offers session initialised" "$work/no-host.txt" || { echo "an offers session started without a host"; exit 1; }

"$offers_host" "$work/port" "$work/host.log" > "$work/server.txt" 2>&1 &
server=$!
host="http://127.0.0.1:$(wait_for_port "$work/port" "$server" "$work/server.txt")"
with_setting "Publisher offers host" "$host" "$pack/settings/Launch.json" "$work/Launch.json"
run "$work/Launch.json" "$work/game.txt"

app=$(sed -n 's/.*"Publisher application id": *"\([^"]*\)".*/\1/p' "$pack/settings/Launch.json")
grep -qF "*** Offers session initialised with bundle ID '$app' ***" "$work/game.txt" || {
    echo "the offers session did not start"; grep -i offers "$work/game.txt"; exit 1; }
for request in "GET /offers/offersfeed 200" "GET /offers/images/duel_icon.png 200" \
               "GET /offers/images/racer_icon.webp 200" "GET /offers/packages/velmo-news.zip 200"; do
    grep -qF "$request" "$work/host.log" || { echo "missing at the host: $request"; cat "$work/host.log"; exit 1; }
done
[ -f "$work/device/Caches/velmo-news/index.html" ] || {
    echo "the interstitial was not unpacked"; find "$work/device" -maxdepth 3; exit 1; }
echo "the game started the offers session: $(grep -c ' 200$' "$work/host.log") answers from the offers host"

#!/usr/bin/env bash
# End-to-end: a post that the social host did not take survives the process
# and is delivered by the game's publisher session at its next launch, once.
#  1. The SDK's front end posts a player profile while the local social host
#     answers 503: the post stays in the documents' "PostManager".
#  2. The host comes back; the game starts on those documents and its
#     session's post queue delivers the profile (the host sees it with 200).
#  3. A second launch sends nothing again.
# Each launch also reads the game's A/B configuration: the first downloads it
# from the host, the second takes it from the keychain cache; both log the
# one in use. No log line of a launch holds the application's secret key.
# RunTessaryPostQueue.sh <tessary> <pack> <lumeret> <terms_server>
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

# The local server answers posts with 503 while "<request log>.down" exists.
touch "$work/requests.txt.down"
"$terms_server" "$work/port" "$work/requests.txt" > "$work/server.txt" 2>&1 &
server=$!
host="http://127.0.0.1:$(wait_for_port "$work/port" "$server" "$work/server.txt")"
with_setting "Publisher social host" "$host" "$pack/settings/Launch.json" "$work/Launch.json"
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

posted() { grep -c "^POST /lite/tessary_profile.luid $1\$" "$work/requests.txt" || true; }

"$lumeret" --settings "$work/Launch.json" --bundle "$pack" --documents "$work/documents" --caches "$work/caches" \
    post playerdata tessary_profile.luid '{"name": "Velmo"}' > "$work/lumeret.txt" 2>&1 && {
    echo "the post was taken while the host was down"; cat "$work/lumeret.txt"; exit 1; }
[ "$(posted 503)" -ge 1 ] || { echo "the front end never tried the host"; cat "$work/lumeret.txt"; exit 1; }
grep -q "tessary_profile.luid" "$work/documents/PostManager" || { echo "the post is not kept"; exit 1; }
rm "$work/requests.txt.down"

# run <name>: one launch, ended (SIGTERM, a clean shut-down) once the battle
# began and the host got the profile, or after 60 s at the latest.
run() {
    local name=$1 want=$2
    "$tessary" --scene Demo --data "$pack" --launch-settings "$work/Launch.json" --documents "$work/documents" \
        --device "$work/device" --seconds 60 --fps 30 --size 320x180 --no-startup-delay \
        --log-file "$work/log-$name.txt" > "$work/out-$name.txt" 2>&1 &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null && { ! grep -qF "DemoBattle:" "$work/log-$name.txt" 2>/dev/null ||
                                          [ "$(posted 200)" -lt "$want" ]; }; do
        sleep 0.2
    done
    kill -TERM "$pid" 2>/dev/null || true
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { echo "$name: tessary exited with status $status"; cat "$work/out-$name.txt"; exit 1; }
}

run first 1
[ "$(posted 200)" -eq 1 ] || { echo "first: the game did not deliver the post"; cat "$work/requests.txt"; exit 1; }
! grep -q "tessary_profile.luid" "$work/documents/PostManager" || { echo "first: the post is still kept"; exit 1; }
run second 1
[ "$(posted 200)" -eq 1 ] || { echo "second: the post was delivered again"; cat "$work/requests.txt"; exit 1; }
config() { grep -o "\[Lumeret\] A/B configuration in use: variant_[ab]" "$work/log-$1.txt" | tail -n 1 || true; }
[ -n "$(config first)" ] || { echo "first: no A/B configuration logged"; grep -i "lumeret" "$work/log-first.txt"; exit 1; }
[ "$(config second)" = "$(config first)" ] || { echo "second: another A/B configuration"; exit 1; }
[ "$(grep -c "^ABCONFIG " "$work/requests.txt")" -eq 1 ] || { echo "the configuration was fetched again within the day"; exit 1; }
key=$(sed -n 's/.*"Publisher secret key": *"\([^"]*\)".*/\1/p' "$work/Launch.json")
[ -z "$key" ] || ! grep -qF "$key" "$work"/log-*.txt "$work"/out-*.txt || { echo "a log line holds the secret key"; exit 1; }
echo "a post refused $(posted 503) times waited in PostManager and the game's session delivered it once;" \
     "$(config first) (downloaded, then from the keychain)"

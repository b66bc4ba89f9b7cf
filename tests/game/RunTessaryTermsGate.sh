#!/usr/bin/env bash
# End-to-end: the publisher's terms and age gate at launch, against a local
# terms server that asks for an age.
#  1. A first launch asks the server for the latest terms, shows the age
#     screen over the game's view (it is in the frames), the scripted touches
#     answer it (age 30, Accept) and the game goes on.
#  2. A second launch on the same documents passes the gate at once: no
#     screen, and no request (the record is less than 14 days old).
#  3. A first launch with no server reachable still shows the screen, decided
#     from the stored state alone, and the game goes on once it is answered.
# RunTessaryTermsGate.sh <tessary> <pack> <terms_server> <answer input>
set -euo pipefail
tessary=$1
pack=$2
terms_server=$3
answer=$4
work=$(mktemp -d)
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$terms_server" "$work/port" "$work/requests.txt" 16 > "$work/server.txt" 2>&1 &
server=$!
# The server writes its port once it listens (60 s are only a safety net).
for _ in $(seq 600); do
    [ -s "$work/port" ] || ! kill -0 "$server" 2>/dev/null && break
    sleep 0.1
done
[ -s "$work/port" ] || { echo "the terms server did not start"; cat "$work/server.txt"; exit 1; }
port=$(cat "$work/port")
sed "s|\"Publisher terms host\": *\"[^\"]*\"|\"Publisher terms host\": \"http://127.0.0.1:$port\"|" \
    "$pack/settings/Launch.json" > "$work/Launch.json"
grep -qF "http://127.0.0.1:$port" "$work/Launch.json" || { echo "no terms host in the launch settings"; exit 1; }

# run <name> <documents> [tessary options...]: one launch, ended (SIGTERM, a
# clean shut-down) once the game's battle began and a frame drawn after that
# was saved, or after 60 s at the latest.
saved_frames() {
    find "$work/frames-$1" -name '*.png' 2>/dev/null | wc -l
}
run() {
    local name=$1 documents=$2
    shift 2
    "$tessary" --scene Demo --data "$pack" --launch-settings "$work/Launch.json" --documents "$documents" \
        --device "$work/device-$name" --seconds 60 --fps 30 --size 320x180 --no-startup-delay --dump-every 5 \
        --dump-folder "$work/frames-$name" --log-file "$work/log-$name.txt" "$@" > "$work/out-$name.txt" 2>&1 &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null && ! grep -qF "DemoBattle:" "$work/log-$name.txt" 2>/dev/null; do
        sleep 0.2
    done
    local saved
    saved=$(saved_frames "$name")
    while kill -0 "$pid" 2>/dev/null && [ "$(saved_frames "$name")" -le "$saved" ]; do
        sleep 0.2
    done
    kill -TERM "$pid" 2>/dev/null || true
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { echo "$name: tessary exited with status $status"; cat "$work/out-$name.txt"; exit 1; }
    grep -qF "DemoBattle:" "$work/log-$name.txt" || {
        echo "$name: the game did not go on"; grep -F "Terms" "$work/log-$name.txt"; exit 1; }
}

# expect <name> <present|absent> <line>
expect() {
    local found=absent
    grep -qF "$3" "$work/log-$1.txt" && found=present
    [ "$found" = "$2" ] || { echo "$1: \"$3\" is $found in the log"; grep -F "Terms" "$work/log-$1.txt"; exit 1; }
}

# The frames that show the age screen: the middle of the picture is mostly
# the screen's panel, a blue no game frame of the demo has.
screen_frames() {
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 - "$work/frames-$1" <<'PY'
import collections, glob, os, sys
from png_frame import read_png
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.png"))):
    width, height, pixel = read_png(path)
    counts = collections.Counter(pixel(x, y)[:3] for x in range(width * 3 // 16, width * 13 // 16, 2)
                                 for y in range(height // 8, height * 15 // 16, 2))
    (r, g, b), count = counts.most_common(1)[0]
    if count * 2 > sum(counts.values()) and b > r + 40 and b > g + 20:
        print(os.path.basename(path))
PY
}

run first "$work/documents" --input "$answer"
expect first present "[DarazUVU] showUIUsingViewController"
expect first present "LumeretTerms ageVerificationCriteriaMet"
requests=$(grep -c "^GET /getLatest/" "$work/requests.txt" || true)
[ "$requests" -eq 1 ] || { echo "first: $requests terms requests"; cat "$work/requests.txt"; exit 1; }
grep -q "^GET /getLatest/unknown/0/offers-2.6-443,darazuvu-1.2/[^/]*/iOS/false/0/ageSensitive " \
    "$work/requests.txt" || { echo "first: unexpected request"; cat "$work/requests.txt"; exit 1; }
shown=$(screen_frames first)
[ -n "$shown" ] || { echo "first: no frame shows the age screen"; exit 1; }
last=$(ls "$work/frames-first" | sort | tail -n 1)
! grep -qx "$last" <<< "$shown" || { echo "first: the age screen is still up in $last"; exit 1; }

run second "$work/documents"
expect second absent "[DarazUVU] showUIUsingViewController"
expect second present "LumeretTerms ageVerificationCriteriaMet"
requests=$(grep -c "^GET /getLatest/" "$work/requests.txt" || true)
[ "$requests" -eq 1 ] || { echo "second: the terms were asked for again"; cat "$work/requests.txt"; exit 1; }
[ -z "$(screen_frames second)" ] || { echo "second: a frame shows the age screen"; exit 1; }

kill "$server"
wait "$server" 2>/dev/null || true
server=
run unreachable "$work/documents-unreachable" --input "$answer"
expect unreachable present "[DarazUVU] no terms record (no answer)"
expect unreachable present "[DarazUVU] showUIUsingViewController"
expect unreachable present "LumeretTerms ageVerificationCriteriaMet"
[ -n "$(screen_frames unreachable)" ] || { echo "unreachable: no frame shows the age screen"; exit 1; }
echo "the gate asked the terms server, showed the age screen ($(wc -w <<< "$shown") frames), passed on the" \
     "scripted answer, was skipped on the second launch and decided alone without a server"

#!/usr/bin/env bash
# End-to-end: many processes on one player's folders.
#  1. Games: a long battle (700 fixed-step frames) and, while it plays, 20
#     one-frame games in waves of four on the same documents and device
#     folders, beside two profile writers (reliability_profile_child) that
#     store twelve level results each. No process ends by a signal or with a
#     failure, no store of the documents or the device is found damaged, and
#     the profile keeps every result of both writers.
#  2. Posts: six `lumeret` posts (three records, three signed reports) and
#     four `lumeret deliver --linger 20` at once on one documents folder,
#     against a local host that logs every request: each post reaches the
#     host exactly once and the queue file ends empty.
# The long game's merges of what the others stored are counted and timed
# (printed on the last line; the notes in README.md keep the figures).
# RunTwoProcessStress.sh <tessary> <pack> <lumeret> <terms_server> <profile_child>
set -uo pipefail
tessary=$1
pack=$2
lumeret=$3
terms_server=$4
profile_child=$5
work=$(mktemp -d)
server=
pids=()
cleanup() {
    exec 2>/dev/null
    for pid in "${pids[@]}" $server; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
documents=$work/documents
device=$work/device
"$(dirname "$0")/../game/AcceptTerms.sh" "$documents"

# --- 1. games -----------------------------------------------------------------------------------
game() {
    local name=$1
    shift
    # The bound only keeps a game that does not end from holding the suite.
    timeout -s KILL 600 "$tessary" --data "$pack" --documents "$documents" --device "$device" --no-startup-delay \
        --seed 7 --fixed-step --log-file "$work/log-$name.txt" "$@" > "$work/out-$name.txt" 2>&1 < /dev/null
}
# status <name> <status>: a game or writer ends with 0, never by a signal.
check_status() {
    [ "$2" -eq 0 ] || fail "$1 exited with status $2$( [ "$2" -gt 128 ] && echo " (signal $(($2 - 128)))")"
}

started=$(date +%s.%N)
game long --scene DemoBattle10 --frames 700 &
long=$!
pids+=("$long")
echo go | "$profile_child" store "$documents" A 12 > "$work/writer-A.txt" 2>&1 &
writer_a=$!
echo go | "$profile_child" store "$documents" B 12 > "$work/writer-B.txt" 2>&1 &
writer_b=$!
pids+=("$writer_a" "$writer_b")
for wave in 1 2 3 4 5; do
    wave_pids=()
    for i in 1 2 3 4; do
        game "short-$wave-$i" --scene DemoBattle10 --frames 1 &
        wave_pids+=("$!")
    done
    pids+=("${wave_pids[@]}")
    i=0
    for pid in "${wave_pids[@]}"; do
        i=$((i + 1))
        wait "$pid"
        check_status "one-frame game $wave-$i" $?
    done
done
wait "$writer_a"; check_status "profile writer A" $?
wait "$writer_b"; check_status "profile writer B" $?
wait "$long"; check_status "the long game" $?
ended=$(date +%s.%N)

damaged=$(find "$documents" "$device" -name '*.damaged*' | sed "s|$work/||")
[ -z "$damaged" ] || fail "stores were found damaged: $damaged"
if grep -lE "is damaged|does not read|malloc|AddressSanitizer|runtime error" "$work"/log-*.txt "$work"/out-*.txt \
    > "$work/bad.txt" 2>/dev/null; then
    fail "a game logged damage or a memory error: $(sed "s|$work/||" "$work/bad.txt" | tr '\n' ' ')"
    grep -hE "is damaged|does not read|malloc|AddressSanitizer|runtime error" "$work"/log-*.txt "$work"/out-*.txt |
        head -n 5
fi
"$profile_child" list "$documents" > "$work/list.txt" 2>&1 || fail "the profile does not list"
for writer in A B; do
    for level in $(seq -w 1 12); do
        grep -qx "score $writer$level $((10#$level * 10)) done" "$work/list.txt" ||
            fail "writer $writer's level $level is lost"
    done
    grep -qx "stat ${writer}Wins 12" "$work/list.txt" || fail "writer $writer's counter is lost"
done
merges=$(grep -c "was stored elsewhere since" "$work/log-long.txt" || true)
seconds=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.0f", b - a }')

# --- 2. posts --------------------------------------------------------------------------------------
"$terms_server" "$work/port" "$work/requests.txt" > "$work/server.txt" 2>&1 &
server=$!
for _ in $(seq 100); do
    [ -s "$work/port" ] || ! kill -0 "$server" 2>/dev/null && break
    sleep 0.1
done
[ -s "$work/port" ] || { echo "the local host did not start"; cat "$work/server.txt"; exit 1; }
host="http://127.0.0.1:$(cat "$work/port")"
sed "s|\"Publisher social host\": *\"[^\"]*\"|\"Publisher social host\": \"$host\"|" \
    "$pack/settings/Launch.json" > "$work/Launch.json"
posts=$work/posts
"$(dirname "$0")/../game/AcceptTerms.sh" "$posts"
tool() {
    "$lumeret" --settings "$work/Launch.json" --bundle "$pack" --documents "$posts" --caches "$work/caches" \
        --device "$work/post-device" "$@" < /dev/null
}
tool start > "$work/lumeret-start.txt" 2>&1 || fail "the session did not start: $(tail -n 3 "$work/lumeret-start.txt")"
post_pids=()
for i in 1 2 3; do
    tool post playerdata "stress_$i.luid" "{\"n\": $i}" > "$work/post-$i.txt" 2>&1 &
    post_pids+=("$!")
    tool --ui-activated post-achievement "stress_ach_$i" 1 > "$work/report-$i.txt" 2>&1 &
    post_pids+=("$!")
done
for i in 1 2 3 4; do
    tool --ui-activated --linger 20 deliver > "$work/deliver-$i.txt" 2>&1 &
    post_pids+=("$!")
done
pids+=("${post_pids[@]}")
for pid in "${post_pids[@]}"; do
    wait "$pid"
    status=$?
    [ "$status" -le 1 ] || fail "a lumeret run exited with status $status"
done
# What is still queued (a post whose sender left before the host answered)
# goes out with one more run.
tool --ui-activated --linger 20 deliver > "$work/deliver-last.txt" 2>&1 || fail "the last delivery did not end"
for i in 1 2 3; do
    count=$(grep -c "^POST /lite/stress_$i.luid 200$" "$work/requests.txt" || true)
    [ "$count" -eq 1 ] || fail "post stress_$i reached the host $count times"
    count=$(grep -c "^POST /lite/achievement_obtained?achievementID=stress_ach_$i&.* 200$" "$work/requests.txt" || true)
    [ "$count" -eq 1 ] || fail "report stress_ach_$i reached the host $count times"
done
queued=$(tool show-queues 2>/dev/null | sed -n 's/^post queue: //p')
[ "$queued" = "0 waiting" ] || fail "the post queue still holds: $queued"

if [ "$failed" -ne 0 ]; then
    grep "^POST" "$work/requests.txt" | sort | uniq -c
    exit 1
fi
echo "21 games and two profile writers on one folder in $seconds s, the long game merged what the others" \
     "stored $merges times; 6 posts and 4 deliveries at once, each post sent once"

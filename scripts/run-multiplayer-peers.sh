#!/usr/bin/env bash
# Runs the demo battle hosted by one tessary with two clients on this
# machine, headless, a fixed step paced at 15 frames a second and a fixed
# seed. Client A joins, plays for a while and quits; client B joins while A
# plays; then A joins again (a new peer for the host). Once A is back and has
# seen the battle for SECONDS, the two clients are ended together with
# SIGTERM, and the host once it saw them go.
#
#   scripts/run-multiplayer-peers.sh [SECONDS] [OUT]     (default 8, ./multiplayer-peers)
#
# OUT receives the consoles host.log, a-first.log, a-again.log and b.log
# (log level 1). A client logs its view of the battle when it ends, and the
# host when a peer leaves: a line "Replication: the view of the battle ..."
# naming the moment, then one "Replication: view mid:ID TEMPLATE at X Y Z"
# line per replicated entity.
#
# Environment: BUILD_DIR (default build, below the checkout) holds the built
# game and its packed data (target game_and_data).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-8}
out=${2:-multiplayer-peers}
build_dir=${BUILD_DIR:-build}
case "$build_dir" in /*) ;; *) build_dir=$root/$build_dir ;; esac
tessary=$build_dir/game/tessary
pack=$build_dir/pack
[ -x "$tessary" ] || { echo "run-multiplayer-peers: build the target game_and_data into $build_dir first" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
pids=()
# stop PID...: SIGTERM to each, then waits for them.
stop() {
  kill -TERM "$@" 2>/dev/null || true
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}
stop_all() {
  [ ${#pids[@]} -gt 0 ] && stop "${pids[@]}"
  pids=()
}
trap 'stop_all; rm -rf "$work" || true' EXIT
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

for side in host a b; do
  "$root/tests/game/AcceptTerms.sh" "$work/$side/documents"
done
echo "gm:Host($port)" > "$work/host.lua"
echo "gm:Join(\"127.0.0.1\", $port)" > "$work/client.lua"
rm -f "$out"/*.log

# exec: the process waited for and stopped is the game itself.
run() {
  local side=$1 log=$2 script=$3 run_seconds=$4
  exec "$tessary" --scene Demo --data "$pack" --documents "$work/$side/documents" --device "$work/$side/device" \
    --seconds "$run_seconds" --no-startup-delay --fixed-step --fps 15 --seed 1234 --script "$work/$script.lua" \
    --log-level 1 --log-file "$out/$log.log" > "$work/$log.out" 2>&1
}
# Waits (at most 30 s) for a line in a log while its game runs.
await() {
  local log=$1 pattern=$2 pid=$3
  for _ in $(seq 1 300); do
    grep -q "$pattern" "$out/$log.log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$log.log never showed '$pattern'" >&2
  cat "$work/$log.out" >&2
  return 1
}

(run host host host 600) &
pids+=($!)
host_pid=$!
await host "Multiplayer: hosted" "$host_pid"
grep -q "Multiplayer: hosted (result 0)" "$out/host.log" || { echo "the host never hosted" >&2; exit 1; }

# A's first visit ends by itself; B joins while A plays.
(run a a-first client $((seconds + 4))) &
a_first=$!
await a-first "Replication: the first replicated entity arrived" "$a_first"
(run b b client 600) &
pids+=($!)
b_pid=$!
await b "Replication: the first replicated entity arrived" "$b_pid"
wait "$a_first" || { echo "client A's first run exited with status $?" >&2; cat "$work/a-first.out" >&2; exit 1; }
await host "Multiplayer: peer 1 left" "$host_pid"

# A comes back as a new peer and sees the battle for SECONDS.
(run a a-again client 600) &
pids+=($!)
a_again=$!
await a-again "Replication: the first replicated entity arrived" "$a_again"
sleep "$seconds"
stop "$a_again" "$b_pid"
await host "the view of the battle as peer 2 left" "$host_pid"
await host "the view of the battle as peer 3 left" "$host_pid"
stop_all
for log in host a-again b; do
  echo "$log: $(grep -c "Replication: the view of the battle" "$out/$log.log" || true) views of the battle logged"
done

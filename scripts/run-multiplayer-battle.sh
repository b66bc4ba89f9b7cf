#!/usr/bin/env bash
# Runs the demo battle hosted by one tessary and joined by a second one on
# this machine, each for SECONDS of wall time, headless with a fixed step and
# a fixed seed. The host's script hosts on a free UDP port once the first
# scene is loaded, the client's joins it; the host replicates its battle's
# objects and the client shows them.
#
#   scripts/run-multiplayer-battle.sh [SECONDS] [OUT]     (default 20, ./multiplayer)
#
# OUT receives host.log and client.log (the consoles) and frames/, the
# client's frames (every 10th, PNG). The client's log ends with the counts of
# the replicated entities it created, updated and destroyed.
#
# Environment: BUILD_DIR (default build, below the checkout) holds the built
# game and its packed data (target game_and_data).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
out=${2:-multiplayer}
build_dir=${BUILD_DIR:-build}
case "$build_dir" in /*) ;; *) build_dir=$root/$build_dir ;; esac
tessary=$build_dir/game/tessary
pack=$build_dir/pack
[ -x "$tessary" ] || { echo "run-multiplayer-battle: build the target game_and_data into $build_dir first" >&2; exit 1; }

mkdir -p "$out/frames"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
host_pid=
trap '[ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null; rm -rf "$work" || true' EXIT
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

for side in host client; do
  "$root/tests/game/AcceptTerms.sh" "$work/$side/documents"
done
echo "gm:Host($port)" > "$work/host.lua"
echo "gm:Join(\"127.0.0.1\", $port)" > "$work/client.lua"
rm -f "$out/host.log" "$out/client.log" "$out"/frames/*.png

# exec: the process waited for and stopped is the game itself.
run() {
  local side=$1 run_seconds=$2
  shift 2
  exec "$tessary" --scene Demo --data "$pack" --documents "$work/$side/documents" --device "$work/$side/device" \
    --seconds "$run_seconds" --no-startup-delay --fixed-step --seed 1234 --script "$work/$side.lua" \
    --log-file "$out/$side.log" "$@" > "$work/$side.out" 2>&1
}
# The host runs longer than the client, so the client sees the battle until its end.
(run host $((seconds + 15))) &
host_pid=$!
for _ in $(seq 1 300); do
  grep -q "Multiplayer: hosted" "$out/host.log" 2>/dev/null && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "Multiplayer: hosted (result 0)" "$out/host.log" || { echo "the host never hosted" >&2; cat "$work/host.out" >&2; exit 1; }
(run client "$seconds" --dump-every 10 --dump-folder "$out/frames") ||
  { echo "the client exited with status $?" >&2; cat "$work/client.out" >&2; exit 1; }
kill "$host_pid" 2>/dev/null || true
wait "$host_pid" 2>/dev/null || true
host_pid=
echo "client: $(grep -c . "$out/client.log") log lines, $(ls "$out/frames" | wc -l) frames in $out/frames"
grep "Replication:" "$out/client.log" || true

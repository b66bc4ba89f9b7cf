#!/usr/bin/env bash
# End-to-end: two tessary processes on this machine, one hosting on a free
# UDP port and one joining it, exchange ten reliable calls each way in order
# and part cleanly; both logs show the peer connecting and leaving.
set -euo pipefail
tessary=$1

work=$(mktemp -d)
host_pid=
trap '[ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null; rm -rf "$work"' EXIT
# A port the system has just handed out and taken back.
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])')

"$tessary" --host "$port" --log-file "$work/host.txt" > "$work/host.out" 2>&1 &
host_pid=$!
# The joining side repeats its request until the host answers.
"$tessary" --join "127.0.0.1:$port" --log-file "$work/join.txt" > "$work/join.out" 2>&1 || {
    echo "the joining tessary exited with status $?"; cat "$work/join.out" "$work/host.out"; exit 1; }
status=0
wait "$host_pid" || status=$?
host_pid=
[ "$status" = 0 ] || { echo "the hosting tessary exited with status $status"; cat "$work/host.out"; exit 1; }

check() {
    grep -q "$2" "$work/$1" || { echo "$1 lacks '$2'"; cat "$work/$1"; exit 1; }
}
check host.txt "peer 1 connected"
check host.txt "reliable call 9 received"
check host.txt "peer 1 left (reason 0)"
check join.txt "joined (result 0)"
check join.txt "reliable call 1009 received"
check join.txt "session ended (reason 0)"
[ "$(grep -c 'reliable call' "$work/host.txt")" = 10 ] || { echo "the host took a call twice"; exit 1; }
echo "host and client exchanged their calls and parted"

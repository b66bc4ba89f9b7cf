#!/usr/bin/env bash
# End-to-end: the two multiplayer commands of docs/multiplayer.md, exactly as it shows them
# (one tessary hosting in the background, one joining, then wait), on a UDP
# port the system picks in place of the page's fixed one:
#   RunTessaryMultiplayer.sh <source folder> <build folder>
# The two exchange ten reliable calls each way in order and part cleanly;
# their console (standard output) shows the peer connecting and leaving.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
readme=$source_dir/docs/multiplayer.md

host_line=$(grep -m1 -E '^build/game/tessary --host [0-9]+ &$' "$readme") ||
  { echo "$readme shows no 'build/game/tessary --host PORT &' line"; exit 1; }
readme_port=$(sed -E 's/.*--host ([0-9]+).*/\1/' <<< "$host_line")
join_line=$(grep -m1 -E "^build/game/tessary --join 127\.0\.0\.1:$readme_port; wait$" "$readme") ||
  { echo "$readme shows no 'build/game/tessary --join 127.0.0.1:$readme_port; wait' line"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A port the system has just handed out and taken back.
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])')
commands=$(printf '%s\n%s\n' "$host_line" "$join_line" |
  sed -E "s#^build/#$build_dir/#; s#--host $readme_port #--host $port #; s#127\.0\.0\.1:$readme_port;#127.0.0.1:$port;#")
echo "$commands"

status=0
(cd "$work" && timeout 90 bash -c "$commands") > "$work/console.txt" 2>&1 < /dev/null || status=$?
[ "$status" = 0 ] || { echo "the commands ended with status $status"; cat "$work/console.txt"; exit 1; }

check() {
  local count
  count=$(grep -c -E "$1" "$work/console.txt" || true)
  [ "$count" = "$2" ] || { echo "expected $2 console lines matching '$1', found $count"; cat "$work/console.txt"; exit 1; }
}
check "Multiplayer: hosted \(result 0\)" 1
check "Multiplayer: joined \(result 0\)" 1
check "Multiplayer: peer 1 connected" 1
check "Multiplayer: reliable call [0-9] received" 10
check "Multiplayer: reliable call 10[0-9][0-9] received" 10
check "Multiplayer: peer 1 left \(reason 0\)" 1
check "Multiplayer: session ended \(reason 0\)" 2
# Both processes finished their exchange: the host once its client had gone.
check "Multiplayer: session over \(ok\)" 2
echo "host and client exchanged their calls and parted"

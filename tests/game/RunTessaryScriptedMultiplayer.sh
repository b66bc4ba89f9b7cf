#!/usr/bin/env bash
# End-to-end: the multiplayer engine inside two running games. One tessary
# plays the demo headless and its script hosts through gm on a free UDP
# port; a second one's script joins it. The hosting game takes the player:
# the host's console shows the peer connected, the joiner's that it joined
# (result 0), and no script fails.
#   RunTessaryScriptedMultiplayer.sh <tessary> <pack>
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
host_pid=
trap '[ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null; rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])')

for side in host join; do
  "$(dirname "$0")/AcceptTerms.sh" "$work/$side/documents"
done
cat > "$work/host.lua" <<LUA
gConsole:Print("host.lua: gm is " .. tolua.type(gm) .. ", the same as gMultiplayerEngine: " .. tostring(gm == gMultiplayerEngine))
gm:Host($port)
LUA
cat > "$work/join.lua" <<LUA
gm:Join("127.0.0.1", $port)
LUA

# exec, in a subshell: the process waited for and stopped is the game itself
# (a killed shell would leave its game writing into the folder being removed).
run() {
  local side=$1 seconds=$2
  exec "$tessary" --scene Demo --data "$pack" --documents "$work/$side/documents" --device "$work/$side/device" --seconds "$seconds" \
    --no-startup-delay --script "$work/$side.lua" --log-file "$work/$side.txt" > "$work/$side.out" 2>&1
}
(run host 40) &
host_pid=$!
# The joining game starts once the host's session is up.
for _ in $(seq 1 300); do
  grep -q "Multiplayer: hosted" "$work/host.txt" 2>/dev/null && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "Multiplayer: hosted (result 0)" "$work/host.txt" || { echo "the host never hosted"; cat "$work/host.out"; exit 1; }
(run join 20) || { echo "the joining tessary exited with status $?"; cat "$work/join.out"; exit 1; }
kill "$host_pid" 2>/dev/null || true
wait "$host_pid" 2>/dev/null || true
host_pid=

check() {
  grep -q "$2" "$work/$1.txt" || { echo "$1 lacks '$2'"; grep -i "multiplayer\|network\|lua" "$work/$1.txt"; exit 1; }
}
check host "host.lua: gm is MultiplayerEngine, the same as gMultiplayerEngine: true"
check host "Network session: hosting on port $port"
check host "Multiplayer: peer 1 connected"
check join "Multiplayer: joined (result 0)"
if grep -q "peer 1 refused" "$work/host.txt"; then
  echo "the hosting game refused the player"; exit 1
fi
if grep -q "LUA: error" "$work/host.txt" "$work/join.txt"; then
  echo "a script failed:"; grep -A3 "LUA: error" "$work/host.txt" "$work/join.txt"; exit 1
fi
echo "the hosting game took the joining game's player"

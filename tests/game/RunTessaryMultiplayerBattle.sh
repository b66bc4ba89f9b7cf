#!/usr/bin/env bash
# The README's hosted battle with a joined client, exactly as shown: the
# client joins, receives the host's battle objects (created, moved and
# destroyed, none of their updates dropped) and saves frames of it.
#   RunTessaryMultiplayerBattle.sh <source root> <build dir>
set -euo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
BUILD_DIR=$build "$root/scripts/run-multiplayer-battle.sh" 15 multiplayer > run.out 2>&1 ||
  { echo "the command failed:"; cat run.out; exit 1; }
out=$work/multiplayer
grep -q "Multiplayer: peer 1 connected" "$out/host.log" || { echo "the host never took the client"; exit 1; }
grep -q "Multiplayer: joined (result 0)" "$out/client.log" || { echo "the client never joined"; exit 1; }
counts=$(grep -o "Replication: [0-9]* entities created, [0-9]* updated, [0-9]* destroyed, [0-9]* torn off, [0-9]* updates dropped" "$out/client.log" | tail -1)
[ -n "$counts" ] || { echo "the client's log has no replication counts"; tail -20 "$out/client.log"; exit 1; }
read -r created updated destroyed dropped < <(echo "$counts" | sed -E 's/Replication: ([0-9]+) entities created, ([0-9]+) updated, ([0-9]+) destroyed, [0-9]+ torn off, ([0-9]+) updates dropped/\1 \2 \3 \4/')
echo "client: $counts"
[ "$created" -gt 0 ] && [ "$updated" -gt "$created" ] && [ "$destroyed" -gt 0 ] ||
  { echo "the client did not see the battle's objects come, move and go"; exit 1; }
[ "$dropped" -eq 0 ] || { echo "updates of the host were dropped"; exit 1; }
frames=$(ls "$out/frames"/*.png 2>/dev/null | wc -l)
[ "$frames" -ge 2 ] || { echo "the client saved $frames frames"; exit 1; }
python3 - "$out/frames" <<'PY'
import sys, os
for name in sorted(os.listdir(sys.argv[1])):
    with open(os.path.join(sys.argv[1], name), 'rb') as f:
        assert f.read(8) == b'\x89PNG\r\n\x1a\n', name
PY
echo "the joined client saw the hosted battle: $frames frames"

#!/usr/bin/env bash
# A hosted battle with two clients, one of which leaves and joins again (a
# new peer of the host): the host takes all three peers, and when the two
# clients are ended together each one's view of the battle is the host's as
# their leaving reached it: the host's towers at the host's places, and
# every entity both hold the same template on both.
#   RunTessaryMultiplayerPeers.sh <source root> <build dir>
set -euo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
BUILD_DIR=$build "$root/scripts/run-multiplayer-peers.sh" 8 out > run.out 2>&1 ||
  { echo "the command failed:"; cat run.out; exit 1; }
cat run.out
out=$work/out
for line in "Multiplayer: peer 1 connected" "Multiplayer: peer 2 connected" "Multiplayer: peer 3 connected" \
  "Multiplayer: peer 1 left"; do
  grep -q "$line" "$out/host.log" || { echo "the host's log lacks '$line'"; grep "Multiplayer:" "$out/host.log"; exit 1; }
done
for log in a-first a-again b; do
  grep -q "Multiplayer: joined (result 0)" "$out/$log.log" || { echo "client $log never joined"; exit 1; }
done
if grep -q "LUA: error" "$out"/*.log; then
  echo "a script failed:"; grep -A3 "LUA: error" "$out"/*.log; exit 1
fi
python3 - "$out" <<'PY'
import re, sys, os
out = sys.argv[1]
header = re.compile(r"Replication: the view of the battle (.*):$")
entry = re.compile(r"Replication: view mid:(\d+) (\S+) at (\S+) (\S+) (\S+)")
def views(name):
    """The views a log holds, by the moment its header names."""
    found, current = {}, None
    with open(os.path.join(out, name + ".log"), errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = header.search(line)
            if m:
                current = found.setdefault(m.group(1), {})
                continue
            # Other threads' lines may come between a view's lines.
            m = entry.search(line)
            if m and current is not None:
                current[int(m.group(1))] = (m.group(2), tuple(float(v) for v in m.group(3, 4, 5)))
    return found
host = views("host")
for moment in ("as peer 2 left", "as peer 3 left"):
    assert moment in host, "the host logged no view %s: %s" % (moment, sorted(host))
# The towers stand for seconds; shots, hits and muzzle flashes live a few
# frames, so many come or go between the client's last frame and the
# host's view when the client's leaving reaches it. Every tower of the host
# is on each client at its place on the ground (x, z; a dying tower sinks),
# but for one destroyed in between; every tower both hold is the same
# template on both (the ids map to the same things); most entities are on
# both. A shot's id is taken again by a later shot once it is gone, so a
# client that has not yet heard of one shot's end may hold it under the id
# the host has already given the next: only the towers' ids are compared.
tolerance = 1.0
for client, moment in (("b", "as peer 2 left"), ("a-again", "as peer 3 left")):
    seen = views(client).get("at the engine's end")
    assert seen is not None, "%s logged no view at its end" % client
    theirs = host[moment]
    common = set(theirs) & set(seen)
    print("%s: %d of the host's %d entities, %d of its own" % (client, len(common), len(theirs), len(seen)))
    assert len(common) >= len(theirs) // 2, client
    for mid in common:
        if not theirs[mid][0].startswith("TOWER_") and not seen[mid][0].startswith("TOWER_"):
            continue
        assert theirs[mid][0] == seen[mid][0], "%s: mid %d is %s on the host, %s here" % (
            client, mid, theirs[mid][0], seen[mid][0])
    towers = {mid for mid, (template, _) in theirs.items() if template.startswith("TOWER_")}
    assert len(towers) >= 5, "the host's view holds %d towers" % len(towers)
    missing = sorted(towers - set(seen))
    assert len(missing) <= 1, "%s lacks the towers %s" % (client, [theirs[m] for m in missing])
    for mid in towers & set(seen):
        (x, _, z), (their_x, _, their_z) = theirs[mid][1], seen[mid][1]
        assert ((x - their_x) ** 2 + (z - their_z) ** 2) ** 0.5 <= tolerance, "%s: %s at %s, on the host at %s" % (
            client, theirs[mid][0], seen[mid][1], theirs[mid][1])
    print("%s: %d of the host's %d towers at their places" % (client, len(towers & set(seen)), len(towers)))
PY
echo "both clients, the second and the rejoined one, saw the host's battle"

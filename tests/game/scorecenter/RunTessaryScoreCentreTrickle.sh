#!/usr/bin/env bash
# End-to-end: `tessary --score-centre` on a score service that answers a
# byte every 3 s (each read well inside the client's time-out, the whole
# answer minutes long). The run ends on time all the same: the score
# centre's call is cancelled at the game's exit. The host trickles for far
# longer than the test's time-out, which is the bound.
#   RunTessaryScoreCentreTrickle.sh <tessary> <pack>
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
host=
trap '[ -n "$host" ] && kill "$host" 2>/dev/null; rm -rf "$work"' EXIT
"$(dirname "$0")/../AcceptTerms.sh" "$work/documents"

python3 - "$work/port" > "$work/host.out" 2>&1 <<'PY' &
import socket, sys, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
connection, _ = server.accept()
print("asked:", connection.recv(4096).split(b"\r\n")[0].decode(), flush=True)
answer = b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 100000
try:
    for i in range(len(answer)):
        connection.send(answer[i:i + 1])
        time.sleep(3)
except OSError:
    print("the client hung up", flush=True)
PY
host=$!
for _ in $(seq 1 200); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port") || { echo "the trickling host did not start"; cat "$work/host.out"; exit 1; }

status=0
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
  --score-centre --score-service "http://127.0.0.1:$port" --seconds 6 --log-file "$work/game.txt" > "$work/game.out" 2>&1 ||
  status=$?
[ "$status" = 0 ] || { echo "tessary exited with status $status"; tail -20 "$work/game.out"; exit 1; }
grep -q "asked: GET /v1/" "$work/host.out" || { echo "the score centre never asked the host"; cat "$work/host.out"; exit 1; }
echo "the game ended on time while its score host trickled"

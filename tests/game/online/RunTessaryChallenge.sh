#!/usr/bin/env bash
# End-to-end: a launch whose settings give the local player a received
# challenge ("Game Center challenge"): once the game signed the player in,
# the challenge delegate logs it with its message.
#   RunTessaryChallenge.sh <tessary> <pack>
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/../AcceptTerms.sh" "$work/documents"
python3 - "$pack/settings/Launch.json" "$work/Launch.json" <<'PY'
import json, sys
settings = json.load(open(sys.argv[1]))
settings["Game Center challenge"] = "Beat 4200 on Harbour"
json.dump(settings, open(sys.argv[2], "w"))
PY
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
  --launch-settings "$work/Launch.json" --frames 30 --log-level 1 --log-file "$work/game.txt" > "$work/game.out" 2>&1 ||
  { echo "tessary exited with status $?"; tail -20 "$work/game.out"; exit 1; }
grep -q "localPlayerDidReceiveChallenge with message: Beat 4200 on Harbour" "$work/game.txt" ||
  { echo "the challenge never reached the challenge delegate"; grep -i "gc\]\|challenge\|GameCenter" "$work/game.txt"; exit 1; }
echo "the received challenge reached the challenge delegate"

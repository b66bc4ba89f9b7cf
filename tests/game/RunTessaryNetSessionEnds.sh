#!/usr/bin/env bash
# How a session run of `tessary --host` / `--join` ends:
# - a join that cannot start (an address this transport cannot reach, a name
#   that does not resolve) fails as a join: status 1, "joined (result N)"
#   with N not 0, never "hosted";
# - SIGTERM, SIGINT and SIGHUP end a hosting run and a joining run that
#   waits for its host at once and cleanly (status 0, "stop requested"); a
#   run that missed its signal would end after its own 30 s with status 1.
#   RunTessaryNetSessionEnds.sh <tessary>
set -euo pipefail
tessary=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

for address in '[::1]:5000' 'no-such-host.invalid:5000'; do
  log=$work/join.log
  rm -f "$log"
  status=0
  "$tessary" --join "$address" --log-file "$log" > /dev/null 2>&1 || status=$?
  [ "$status" = 1 ] || { echo "--join $address ended with status $status"; cat "$log"; exit 1; }
  grep -q -E "Multiplayer: joined \(result [1-9][0-9]*\)" "$log" ||
    { echo "--join $address was not reported as a failed join"; cat "$log"; exit 1; }
  if grep -q "Multiplayer: hosted" "$log"; then
    echo "--join $address was reported as hosted"; cat "$log"; exit 1
  fi
done

# A port picked at random: a host that finds it taken tries another.
port() {
  echo $((20000 + RANDOM % 40000))
}
for signal in TERM INT HUP; do
  # A host without clients, and a client whose host never answers.
  for mode in host join; do
    log=$work/$mode-$signal.log
    for _ in 1 2 3 4 5; do
      rm -f "$log"
      if [ "$mode" = host ]; then
        "$tessary" --host "$(port)" --log-file "$log" > /dev/null 2>&1 &
        ready="Network session: hosting on port"
      else
        "$tessary" --join "127.0.0.1:$(port)" --log-file "$log" > /dev/null 2>&1 &
        ready="Network session: joining"
      fi
      pid=$!
      for _ in $(seq 1 200); do
        grep -q "$ready\|is in use" "$log" 2>/dev/null && break
        sleep 0.05
      done
      grep -q "is in use" "$log" 2>/dev/null || break
      wait "$pid" || true
    done
    grep -q "$ready" "$log" || { echo "--$mode never started"; cat "$log"; exit 1; }
    kill -"$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" = 0 ] || { echo "--$mode ended by SIG$signal with status $status"; cat "$log"; exit 1; }
    grep -q "Multiplayer: stop requested" "$log" || { echo "--$mode did not see SIG$signal"; cat "$log"; exit 1; }
    grep -q "Multiplayer: session over (stopped)" "$log" || { echo "--$mode did not end cleanly"; cat "$log"; exit 1; }
  done
done
echo "failed joins fail as joins; the signals end session runs at once"

#!/usr/bin/env bash
# Runs from outside that start but cannot do what they were asked end with a
# line saying why and a non-zero status, never as a clean run; the signals a
# terminal or a pipe sends end a run cleanly:
# - the log file on a full device, the event log past a file size limit:
#   the lost lines are reported, status 1;
# - --level naming no level of the list, --arena naming a scene that is no
#   arena (a mission), --script naming no script: status 1;
# - project settings that make no world or give the UI no screen stop the
#   engine's start (status 1); a particle pool asked for 2^31 - 1 particles
#   is capped, and says so;
# - frames to save into a FIFO or a device: status 1, nothing replaced;
# - SIGHUP ends the run like SIGTERM; the game piped into `head -1` (stderr
#   gone) plays to its end, reports the lost console lines in its log file
#   and exits 1 instead of dying of SIGPIPE;
# - a fault ends the run with its signal's status after a report on stderr.
# tessary pack cook cooked-data-folder project-settings-source
set -uo pipefail
tessary=$1
pack=$2
cook=$3
cooked=$4
project_source=$5
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"
failed=0

fail() {
    echo "FAIL: $1"
    [ -f "$work/out.txt" ] && tail -n 8 "$work/out.txt"
    failed=1
}

# run <name> <arguments...>: a short headless run; its status in $status,
# its console in $work/out.txt.
run() {
    local name=$1
    shift
    status=0
    # The bound only keeps a run that does not end from hanging the suite.
    timeout -s KILL 200 "$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" \
        --no-startup-delay --frame-time 0.1 --seed 7 "$@" > "$work/out.txt" 2>&1 < /dev/null || status=$?
    [ "$status" -ne 137 ] || fail "$name: the run did not end"
}

# expect_failed_run "<line the console shows>" <name> <arguments...>
expect_failed_run() {
    local expected=$1
    shift
    run "$@"
    [ "$status" -eq 1 ] || fail "$1: tessary exited with status $status (expected 1)"
    grep -qF -- "$expected" "$work/out.txt" || fail "$1: no line '$expected'"
}

# --- outputs that fail while the game runs ---------------------------------------------------
expect_failed_run "tessary: writing the log file /dev/full failed (No space left on device)" \
    log-full --frames 20 --log-file /dev/full
# The battle's event log outgrows a 2 KiB file size limit (and the console
# goes through a pipe, which the limit does not touch).
status=0
( ulimit -f 2; exec timeout -s KILL 200 "$tessary" --scene Demo --data "$pack" --documents "$work/documents" \
    --device "$work/device" --no-startup-delay --frame-time 0.0666667 --seed 1234 --frames 200 \
    --event-log "$work/limited.log" < /dev/null 2>&1 ) | cat > "$work/out.txt"
status=${PIPESTATUS[0]}
[ "$status" -eq 1 ] || fail "event log past a file limit: tessary exited with status $status (expected 1)"
grep -qF "tessary: writing the event log $work/limited.log failed (File too large)" "$work/out.txt" ||
    fail "event log past a file limit: the lost lines were not reported"

# --- what the run was asked to do and cannot ----------------------------------------------------
expect_failed_run "Tessary: the level list names no level NoSuchLevel; the run ends" \
    level --frames 400 --level NoSuchLevel
expect_failed_run "Tessary: DemoMission is no arena: it plays a mission" arena --frames 400 --arena DemoMission
expect_failed_run "the script $work/missing.lua was not found, or failed" \
    script --frames 400 --script "$work/missing.lua"

# --- project settings from outside --------------------------------------------------------------
# A copy of the cooked data folder (8 MB) with other project settings.
cp -R "$cooked" "$work/data"
data_with() {
    python3 - "$project_source" "$work/project.json" "$@" <<'EDIT'
import json, sys
source, target, changes = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(source) as f:
    text = f.read()
settings = json.loads(text)
body = settings.get("properties", settings)
for change in changes:
    key, value = change.split("=", 1)
    assert key in body, key
    body[key] = json.loads(value)
with open(target, "w") as f:
    json.dump(settings, f, indent=2)
EDIT
    "$cook" "$work/project.json" "$work/data/Common/Project.ConfigBin" > "$work/cook.txt" 2>&1 ||
        { cat "$work/cook.txt"; fail "cook refused the project settings $*"; }
}
for change in "World cell=1e-30" "World range=3e38" "UI screen width=0" "UI screen width=-1280"; do
    data_with "$change"
    status=0
    timeout -s KILL 200 "$tessary" --scene Demo --directories --data "$work/data" --documents "$work/documents" \
        --device "$work/device" --no-startup-delay --frames 20 > "$work/out.txt" 2>&1 < /dev/null || status=$?
    [ "$status" -eq 1 ] || fail "$change: tessary exited with status $status (expected 1)"
    grep -qE "LoadProjectConfig: .*Project.ConfigBin (makes no world|gives the UI no screen)" "$work/out.txt" ||
        fail "$change: the project settings were not refused"
done
data_with "Max particles=2147483647"
status=0
timeout -s KILL 200 "$tessary" --scene Demo --directories --data "$work/data" --documents "$work/documents" \
    --device "$work/device" --no-startup-delay --frames 60 > "$work/out.txt" 2>&1 < /dev/null || status=$?
[ "$status" -eq 0 ] || fail "Max particles 2147483647: tessary exited with status $status"
grep -qF 'Particles: "Max particles" 2147483647 is more than the pool holds; 1048576 are used' "$work/out.txt" ||
    fail "Max particles 2147483647: the cap was not logged"

# --- frames into what is no folder of ours -------------------------------------------------------
mkfifo "$work/fifo"
for folder in "$work/fifo" /dev/full; do
    expect_failed_run "AppShell: 3 of the frames to save in $folder could not be written" \
        "frames into $folder" --frames 3 --dump-every 1 --dump-folder "$folder"
done
mkdir "$work/frames"
mkfifo "$work/frames/frame_00001.png"
expect_failed_run "is not a regular file (a folder, device or FIFO); it is not replaced" \
    "a FIFO among the frames" --frames 2 --dump-every 1 --dump-folder "$work/frames"
[ -p "$work/fifo" ] && [ -p "$work/frames/frame_00001.png" ] || fail "a FIFO was replaced by a frame"

# --- signals ------------------------------------------------------------------------------------------
# Starts the demo for ten minutes in the background (pid), its log file $1
# and its console $2, and returns once the engine is up (or the run ended).
start_long_run() {
    rm -f "$1"
    "$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
        --seconds 600 --log-file "$1" > "$2" 2>&1 < /dev/null &
    pid=$!
    local waited=0
    while kill -0 "$pid" 2>/dev/null && ! grep -q "Engine successfully initialized" "$1" 2>/dev/null &&
        [ "$waited" -lt 1500 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
}

# SIGHUP once the game runs: a clean end.
start_long_run "$work/hup.txt" "$work/out.txt"
kill -HUP "$pid"
status=0
waited=0
while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 1500 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
kill -0 "$pid" 2>/dev/null && fail "SIGHUP: the run did not end"
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "SIGHUP: tessary exited with status $status (expected 0)"
grep -q "AppShell: termination requested" "$work/hup.txt" || fail "SIGHUP: no termination line"
grep -q "TovrinEngine closed" "$work/hup.txt" || fail "SIGHUP: the engine did not shut down"

# A fault (here SIGSEGV sent from outside) or an abort (the C library's
# answer to a damaged heap) still ends the run with the signal's status,
# after a report of the signal, the thread and the stack.
for fault in SEGV:139 ABRT:134; do
    signal=${fault%%:*}
    expected=${fault##*:}
    start_long_run "$work/$signal.txt" "$work/$signal-out.txt"
    kill -"$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq "$expected" ] || fail "SIG$signal: tessary exited with status $status (expected $expected)"
    grep -q "^tessary: crashed with SIG$signal on the thread \"" "$work/$signal-out.txt" ||
        fail "SIG$signal: no crash report"
    grep -q 'tessary(+0x[0-9a-f]*)' "$work/$signal-out.txt" || fail "SIG$signal: the report has no frame of the game"
done

# The console read by `head -1`: once head has gone, the game's lines meet a
# closed pipe. It plays its frames to the end and says so in its log file.
rm -f "$work/pipe.txt"
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --frames 60 --log-level 0 --log-file "$work/pipe.txt" 2>&1 < /dev/null | head -n 1 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 1 ] || fail "piped into head -1: tessary exited with status $status (expected 1, not 141: SIGPIPE)"
grep -q "TovrinEngine closed" "$work/pipe.txt" || fail "piped into head -1: the engine did not shut down"
grep -q "tessary: writing the console to stderr failed (Broken pipe)" "$work/pipe.txt" ||
    fail "piped into head -1: the lost console lines were not reported"

[ "$failed" -eq 0 ] || exit 1
echo "runs that could not do what they were asked ended non-zero with their reason; signals ended runs cleanly"

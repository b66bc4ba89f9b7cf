#!/usr/bin/env bash
# Runs that cannot do what they were asked end with a message saying why and
# exit status 1, never as a clean run:
# - a run of --frames whose scripted input leaves the game inactive (no frames
#   are drawn then) with no line left to bring it back cannot reach its count:
#   it ends at once instead of running for ever. Asked for 1000 frames, the
#   game resigns (or goes to the background) on its 5th;
# - frames to save into a folder that cannot hold them.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

for event in resign-active background; do
    printf 'f=5 %s\n' "$event" > "$work/input.txt"
    status=0
    # The bound only keeps a failing run from hanging the suite.
    timeout -s KILL 100 "$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" \
        --frames 1000 --no-startup-delay --input "$work/input.txt" --log-file "$work/log-$event.txt" \
        > "$work/out.txt" 2>&1 || status=$?
    [ "$status" -ne 137 ] || { echo "$event: the run did not end"; exit 1; }
    [ "$status" -eq 1 ] || { echo "$event: tessary exited with status $status"; cat "$work/out.txt"; exit 1; }
    grep -q "AppShell: the game is .* and no scripted event is left to bring it back: ending the run after [0-9]* of 1000 frames" \
        "$work/log-$event.txt" || { echo "$event: no message about the inactive game"; cat "$work/out.txt"; exit 1; }
    grep -q "TovrinEngine closed" "$work/log-$event.txt" || { echo "$event: the engine did not shut down"; exit 1; }
done

# The dump folder is a file: no frame can be written into it.
touch "$work/not-a-folder"
status=0
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 3 --no-startup-delay \
    --dump-every 1 --dump-folder "$work/not-a-folder" --log-file "$work/log-dump.txt" > "$work/out.txt" 2>&1 ||
    status=$?
[ "$status" -eq 1 ] || { echo "unwritable frames: tessary exited with status $status"; cat "$work/out.txt"; exit 1; }
grep -q "FrameImage: cannot create $work/not-a-folder/frame_00001.png" "$work/log-dump.txt" || {
    echo "unwritable frames: the frame's path is not named"; cat "$work/out.txt"; exit 1; }
grep -q "AppShell: 3 of the frames to save in $work/not-a-folder could not be written" "$work/log-dump.txt" || {
    echo "unwritable frames: no summary of the frames not saved"; cat "$work/out.txt"; exit 1; }
echo "runs left inactive and frames that could not be saved ended with a message and status 1"

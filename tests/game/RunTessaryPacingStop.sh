#!/usr/bin/env bash
# A slow frame rate never holds up a shut-down: tessary paced to one frame in
# 100 s gets SIGTERM once its first frame is out (the renderer then waits for
# the next frame's turn) and must end cleanly long before that turn is due.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

interval=100  # seconds between paced frames (--fps 0.01)
# --seconds: the default run length (5 s) could end a slow start-up before the
# signal is sent.
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --fps 0.01 --seconds 600 \
    --no-startup-delay \
    --dump-every 1 --dump-folder "$work/frames" --log-file "$work/log.txt" > "$work/out.txt" 2>&1 &
pid=$!
while kill -0 "$pid" 2>/dev/null && [ ! -e "$work/frames/frame_00001.png" ]; do
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null || { echo "tessary ended before its first frame"; cat "$work/out.txt"; exit 1; }
kill -TERM "$pid"
# The bound is the pacing interval's third: a run that waited for its next
# frame's turn is still running then.
waited=0
while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((interval * 10 / 3)) ]; do
    sleep 0.1
    waited=$((waited + 1))
done
if kill -0 "$pid" 2>/dev/null; then
    echo "tessary still runs $((interval / 3)) s after SIGTERM: the frame pacing held up the shut-down"
    exit 1
fi
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "tessary exited with status $status after SIGTERM"; cat "$work/out.txt"; exit 1; }
grep -q "AppShell: termination requested" "$work/log.txt" || { echo "no termination line"; exit 1; }
grep -q "TovrinEngine closed" "$work/log.txt" || { echo "the engine did not shut down"; exit 1; }
echo "tessary ended $((waited / 10)) s after SIGTERM with a paced frame due in $interval s"

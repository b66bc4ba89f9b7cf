#!/usr/bin/env bash
# End-to-end: two seeded fixed-step runs of the demo side by side save the
# same frames byte for byte, with the same event log (docs/frame-pixels.md):
# every frame such a run presents is one of the game's steps, whatever the
# machine's pace, so the game's own frames can show that a picture changed.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
for run in 1 2; do
    "$tessary" --scene Demo --data "$pack" --documents "$work/documents$run" --device "$work/device$run" \
        --frames 120 --fixed-step --seed 7 --no-startup-delay --dump-every 20 --dump-folder "$work/frames$run" \
        --event-log "$work/events$run.log" > "$work/out$run.txt" 2>&1 &
    pids+=($!)
done
for run in 1 2; do
    wait "${pids[$((run - 1))]}" || { echo "run $run exited with status $?"; tail -20 "$work/out$run.txt"; exit 1; }
done

cmp "$work/events1.log" "$work/events2.log" || { echo "the two runs' event logs differ"; exit 1; }
saved=$(cd "$work/frames1" && ls frame_*.png)
[ "$(echo "$saved" | wc -l)" -eq 6 ] || { echo "the first run saved other frames than six:"; echo "$saved"; exit 1; }
[ "$saved" = "$(cd "$work/frames2" && ls frame_*.png)" ] || { echo "the two runs saved frames under other numbers"; exit 1; }
for frame in $saved; do
    cmp -s "$work/frames1/$frame" "$work/frames2/$frame" || { echo "$frame differs between the two runs"; exit 1; }
done
echo "two seeded runs saved the same six frames byte for byte, with the same event log"

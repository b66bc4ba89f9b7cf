#!/usr/bin/env bash
# End-to-end: tessary --audio-out captures what the demo plays. The capture
# holds sound while the demo runs, silence while the sound is paused
# (resign-active posts the sound pause) and sound again after become-active.
set -euo pipefail
tessary=$1
pack=$2
command -v sox > /dev/null || { echo "sox is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

# Late enough that a slow start-up (sanitizer builds) has begun to play by then.
printf 't=4.0 resign-active\nt=5.5 become-active\n' > "$work/input.txt"
"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --seconds 8 --fps 30 \
    --no-startup-delay --input "$work/input.txt" --audio-out "$work/capture.wav" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep -q "DemoSoundscape: music, convoy engine and turret fire started" "$work/log.txt" || {
    echo "the demo started no sounds"; exit 1; }

# The RMS level of every quarter second of the capture, in 1/100000 of full scale.
duration=$(soxi -D "$work/capture.wav")
levels=()
start=0
while awk -v s="$start" -v d="$duration" 'BEGIN { exit !(s + 0.25 <= d) }'; do
    rms=$(sox "$work/capture.wav" -n trim "$start" 0.25 stat 2>&1 | awk '/RMS +amplitude/ { print int($3 * 100000) }')
    levels+=("$rms")
    start=$(awk -v s="$start" 'BEGIN { print s + 0.25 }')
done
echo "capture of ${duration}s, levels: ${levels[*]}"

# Sound, then at least 0.75 s of silence, then sound again.
phase=before
quiet=0
for level in "${levels[@]}"; do
    case $phase in
    before) [ "$level" -gt 2000 ] && phase=playing ;;
    playing)
        if [ "$level" -lt 50 ]; then quiet=$((quiet + 1)); else quiet=0; fi
        [ "$quiet" -ge 3 ] && phase=paused ;;
    paused) [ "$level" -gt 2000 ] && phase=resumed ;;
    esac
done
[ "$phase" = resumed ] || { echo "expected sound, a silent pause and sound again; got as far as: $phase"; exit 1; }
echo "the capture holds the demo's sounds, the pause's silence and the sounds after it"

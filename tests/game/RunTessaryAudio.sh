#!/usr/bin/env bash
# End-to-end: tessary --audio-out captures what the demo plays. The capture
# holds sound while the demo runs, silence while the sound is paused
# (resign-active posts the sound pause) and sound again after become-active.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

# The sounds start with the scene, before its first frame: the pause comes
# after 45 frames of play however slow the start-up, the sound comes back
# 1.5 s later and plays for 45 frames more, which end the run (frames stop
# while the game is inactive; the 100 s are only a safety net).
printf 'f=45 resign-active\nt=+1.5 become-active\n' > "$work/input.txt"
"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --frames 90 --seconds 100 --fps 30 \
    --no-startup-delay --input "$work/input.txt" --audio-out "$work/capture.wav" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
grep -q "DemoSoundscape: music, convoy engine and turret fire started" "$work/log.txt" || {
    echo "the demo started no sounds"; exit 1; }

# The RMS level of every quarter second of the capture, in 1/100000 of full
# scale (one process for the whole capture: a loaded machine runs it fast).
read -r duration levels < <(python3 - "$work/capture.wav" <<'PY'
import array, math, sys, wave
with wave.open(sys.argv[1]) as capture:
    assert capture.getsampwidth() == 2, "16-bit samples expected"
    rate, channels = capture.getframerate(), capture.getnchannels()
    samples = array.array("h", capture.readframes(capture.getnframes()))
if sys.byteorder != "little":
    samples.byteswap()
quarter = rate // 4 * channels
levels = []
for start in range(0, len(samples) - quarter + 1, quarter):
    part = samples[start:start + quarter]
    levels.append(str(int(math.sqrt(sum(v * v for v in part) / len(part)) / 32768 * 100000)))
print(len(samples) / channels / rate, " ".join(levels))
PY
)
read -ra levels <<< "$levels"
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

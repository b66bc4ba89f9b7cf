#!/usr/bin/env bash
# End-to-end: tessary --audio-out captures what the demo plays. The capture
# holds sound while the demo runs, silence while the sound is paused
# (resign-active posts the sound pause) and sound again after become-active,
# and the mix keeps its headroom (sox: peak below -1 dBFS). A fixed-step seeded capture follows the game's time, not the
# wall clock, and repeats byte for byte; a capture that cannot be written
# to the end fails the run with the reason.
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
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 90 --seconds 100 --fps 30 \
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

# Headroom: sox's peak level. A peak below -1 dBFS means no sample reached
# full scale, so nothing clipped. (Sox's flat factor, runs of samples at the
# peak, is printed only: the crest of a low engine rumble holds one 16-bit
# value for a few samples, which is sound, not clipping.)
stats() { sox "$1" -n stats 2>&1 | awk -v key="$2" 'index($0, key) == 1 { print $(NF - 2) }'; }
peak=$(stats "$work/capture.wav" "Pk lev dB")
flat=$(stats "$work/capture.wav" "Flat factor")
echo "peak ${peak} dBFS, flat factor ${flat}"
awk -v peak="$peak" 'BEGIN { exit !(peak < -1.0) }' || {
    echo "the mix clips or has no headroom: peak ${peak} dBFS, flat factor ${flat}"; exit 1; }

# Fixed steps: 45 frames are 3 s of game, whatever the wall clock did, and
# the same seed captures the same sound.
fixed_run() {
    rm -rf "$work/documents" "$work/device"
    "$(dirname "$0")/AcceptTerms.sh" "$work/documents"
    "$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 45 --fixed-step \
        --seed 11 --no-startup-delay --audio-out "$work/$1" "${@:2}"
}
fixed_run fixed1.wav > "$work/fixed.txt" 2>&1 || { echo "the fixed-step run failed"; cat "$work/fixed.txt"; exit 1; }
# (The second replaces an earlier, longer capture.)
cp "$work/capture.wav" "$work/fixed2.wav"
fixed_run fixed2.wav > "$work/fixed.txt" 2>&1 || { echo "the fixed-step run failed"; cat "$work/fixed.txt"; exit 1; }
seconds=$(sox --i -D "$work/fixed1.wav")
awk -v s="$seconds" 'BEGIN { exit !(s >= 3.0 && s <= 3.5) }' || {
    echo "a fixed-step capture of 45 frames (3 s of game) holds ${seconds} s of sound"; exit 1; }
cmp -s "$work/fixed1.wav" "$work/fixed2.wav" || { echo "two fixed-step captures with one seed differ"; exit 1; }

# A write error ends the capture, names the file and the reason, and fails
# the run (a file size limit of 256 KB: about 1.5 s of sound).
status=0
(ulimit -f 256; trap '' XFSZ; fixed_run limited.wav) > "$work/limited.txt" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -qF "tessary: writing the audio capture $work/limited.wav failed: File too large" \
    "$work/limited.txt" || {
    echo "a capture cut short by a write error ended with status $status:"; tail -5 "$work/limited.txt"; exit 1; }

echo "the capture holds the demo's sounds, the pause's silence and the sounds after it, with headroom;"
echo "fixed steps capture the game's time and repeat; a write error fails the run"

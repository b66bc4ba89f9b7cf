#!/usr/bin/env bash
# A default run of the demo says what started, what loaded and how it ended,
# and nothing else: every line it prints matches one of the expected lines
# (DefaultConsoleLines.txt, one extended regular expression per line), and
# the start, the scene and the end are there. A loaded machine may add the
# warning that the render thread fell behind the resource loads, and the one
# that a music stream closed at the end while its read-ahead was still on
# the disk.
set -euo pipefail
tessary=$1
pack=$2
expected=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ten seconds of play, as the README's first command, counted in fixed frame
# times so a loaded machine plays the same ten seconds.
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --frames 300 --frame-time 0.033333 \
    > "$work/out.txt" 2>&1 || { echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
if grep -Evx -f "$expected" "$work/out.txt" > "$work/unexpected.txt"; then
    echo "lines a default run should not print:"; cat "$work/unexpected.txt"; exit 1
fi
for line in "Engine successfully initialized" "EntityManager: scene" "tessary: shut down cleanly"; do
    grep -qF "$line" "$work/out.txt" || { echo "missing: $line"; cat "$work/out.txt"; exit 1; }
done

# A launch without a scene option goes through the front end, just as quietly:
# the menu scene with the logo and every panel's art, texts and sounds there.
"$(dirname "$0")/AcceptTerms.sh" "$work/menus-documents"
"$tessary" --data "$pack" --documents "$work/menus-documents" --device "$work/menus-device" --frames 120 \
    --frame-time 0.033333 > "$work/menus.txt" 2>&1 || { echo "tessary exited with status $?"; cat "$work/menus.txt"; exit 1; }
if grep -Evx -f "$expected" "$work/menus.txt" > "$work/unexpected.txt"; then
    echo "lines a launch through the menus should not print:"; cat "$work/unexpected.txt"; exit 1
fi
grep -q "EntityManager: scene MainMenu loaded" "$work/menus.txt" || { echo "the launch loaded no menu scene"; exit 1; }
# A machine that names an audio server it cannot reach: the default device
# fails to open and the mix goes nowhere; in a run of fixed frame times it
# then follows the frames, as a machine without audio does (on the wall clock
# the sounds of a run faster than real time outlive their steps and pile up).
PULSE_SERVER=unix:"$work/no-such-server" "$tessary" --scene Demo --data "$pack" --documents "$work/unreached-documents" \
    --device "$work/unreached-device" --frames 150 --frame-time 0.033333 > "$work/unreached.txt" 2>&1 ||
    { echo "tessary exited with status $? with an unreachable audio server"; cat "$work/unreached.txt"; exit 1; }
if grep -q "^Warning: SoundEngine: no audio output device; the game runs silent$" "$work/unreached.txt" &&
    ! grep -q "^SoundEngine: the mix follows the game's frames$" "$work/unreached.txt"; then
    echo "with an unreachable audio server the silent mix ran on the wall clock"; cat "$work/unreached.txt"; exit 1
fi
if grep -E "^(Error|Warning)" "$work/unreached.txt" | grep -Ev "^Warning: (SoundEngine: no audio output device; the game runs silent|Resource creation queue is causing delay!!!)$"; then
    echo "the run with an unreachable audio server printed the error and warning lines above"; exit 1
fi
echo "the default run printed $(wc -l < "$work/out.txt") expected lines, the launch through the menus $(wc -l < "$work/menus.txt")"

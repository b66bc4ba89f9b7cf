#!/usr/bin/env bash
# A default run of the demo says what started, what loaded and how it ended,
# and nothing else: every line it prints matches one of the expected lines
# (DefaultConsoleLines.txt, one extended regular expression per line), and
# the start, the scene and the end are there. A loaded machine may add the
# warning that the render thread fell behind the resource loads.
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
echo "the default run printed $(wc -l < "$work/out.txt") expected lines"

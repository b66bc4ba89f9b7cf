#!/usr/bin/env bash
# The README's screenshot (docs/screenshot.png) is a frame the game draws:
#   CheckReadmeScreenshot.sh <source folder> <tessary> <pack> <frame_colours> [--update]
# The frame is drawn again here, by the command below (the demo mission's
# battle view under its HUD, seeded and in fixed steps), and both the stored
# picture and the new frame must be whole 1280x720 frames of the game (many
# colours, lit), the stored one named by the README. --update stores the new
# frame as the screenshot.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
tessary=$2
pack=$3
frame_colours=$4
screenshot=$source_dir/docs/screenshot.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --level DemoMission \
    --no-startup-delay --fixed-step --seed 2024 --input "$source_dir/data/input/PlayMissionByTaps.input" \
    --frames 1000 --dump-every 1000 --dump-folder "$work/frames" > "$work/out.txt" 2>&1 || {
    echo "the screenshot's run exited with status $?"; tail -20 "$work/out.txt"; exit 1; }
frame=$work/frames/frame_01000.png
if [ "${5:-}" = --update ]; then
  cp "$frame" "$screenshot"
  echo "stored $screenshot"
fi
grep -q '](docs/screenshot.png)' "$source_dir/README.md" || { echo "the README shows no docs/screenshot.png"; exit 1; }
for picture in "$screenshot" "$frame"; do
  read -r _ size colours brightest < <("$frame_colours" "$picture")
  [ "$size" = 1280x720 ] || { echo "$picture is $size, not a 1280x720 frame"; exit 1; }
  [ "$colours" -ge 2000 ] || { echo "$picture holds $colours colours: no drawn battle"; exit 1; }
  [ "$brightest" -ge 200 ] || { echo "$picture is dark (brightest channel $brightest)"; exit 1; }
done
echo "the README's screenshot is a frame of the game, as the game draws it again"

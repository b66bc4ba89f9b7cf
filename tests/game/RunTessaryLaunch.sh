#!/usr/bin/env bash
# End-to-end: a phone-sized run begins its frames with the launch images
# (drawn by the build), which fade in and out one after another; the intro
# video plays to its end, the game then draws its scene, and the push
# registration of the started game gives a device token kept owner-only in
# the device folder. (A tap that skips them is in AppShellTest.)
set -euo pipefail
tessary=$1
pack=$2
frame_colours=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the launch goes straight to the images.
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

# The images take about 7 s and the video 1 s from the moment the terms gate answered.
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --device-model iPhone5,2 \
    --seconds 16 --fps 30 --no-startup-delay --dump-every 10 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" --log-level 1 > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }

expect() { grep -qF "$1" "$work/log.txt" || { echo "missing: $1"; grep AppShell "$work/log.txt"; exit 1; }; }
expect "Window just shown: headless view 1136x640"
expect "Platform: 5"
expect "AppShell: launch image Default-568h@2x.png"
expect "AppShell: launch image Dravensol-568h@2x.png"
expect "AppShell: launch image ExtraSplash-568h@2x.png"
expect "AppShell: intro video Start.mp4 playing (1.00 s"
expect "AppShell: the intro video played to its end"
shown=$(sed -n 's/.*the launch images were shown over \([0-9]*\) frames.*/\1/p' "$work/log.txt")
[ "${shown:-0}" -gt 0 ] || { echo "no frame showed a launch image"; exit 1; }
expect "[Push] Device token received (32)."
token="$work/device/Push/DeviceToken"
[ "$(stat -c %s "$token")" = 32 ] || { echo "the device token is not 32 bytes"; exit 1; }
[ "$(stat -c %a "$token")" = 600 ] || { echo "the device token is not owner-only"; exit 1; }
# The last frame is the game's scene, not a launch image or a clear.
last=$(ls "$work/frames" | sort | tail -n 1)
read -r _ size colours _ < <("$frame_colours" "$work/frames/$last")
[ "$colours" -gt 1 ] || { echo "frame $last ($size) is all one colour"; exit 1; }
echo "tessary showed the launch images over $shown frames, then the game"

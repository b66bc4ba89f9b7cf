#!/usr/bin/env bash
# End-to-end: on a tablet (--device-model iPad2,1, 1024x768) the social UI
# opened by its console command shows the profile page in a popover; a
# one-finger swipe to the left across the popover's rows goes back: the
# popover closes and the left bar stays. The log has the steps in order;
# the frames show the bar with the popover, and at the end the bar alone.
# RunTessarySocialSwipe.sh <tessary> <pack> <social_host> <content> <input>
set -euo pipefail
tessary=$1
pack=$2
social_host=$3
content=$4
input=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/SocialHostOnFreePort.sh"

bash "$here/AcceptTerms.sh" "$work/documents"
"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --device-model iPad2,1 --scene Demo --script common/scripts/Demo --social-host "http://127.0.0.1:$port" \
    --input "$input" --frames 900 --fps 30 --dump-every 20 --dump-folder "$work/tablet" \
    --log-file "$work/tablet.txt" > "$work/out.txt" 2>&1 || { echo "tessary (tablet) failed"; cat "$work/out.txt"; exit 1; }
steps=$(grep -a -o "\[Lumeret\] \(social UI stack\|tablet popovers\).*" "$work/tablet.txt" | sed 's/ *$//' || true)
expected="[Lumeret] tablet popovers shown
[Lumeret] social UI stack: signed-out tab= popovers=1 | splash.luid
[Lumeret] social UI stack: signed-in tab= popovers=1 | profile.luid
[Lumeret] tablet popovers closed
[Lumeret] social UI stack: signed-in tab= popovers=0 |"
[ "$steps" = "$expected" ] || { echo "the tablet's steps differ:"; echo "$steps"; exit 1; }
tablet=$(PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" python3 "$here/SocialTabletFrames.py" tablet "$work/tablet")
echo "tablet frames: $(echo $tablet)"
grep -q "^popover$" <<< "$tablet" || { echo "no frame shows the bar with a popover"; exit 1; }
[ "$(tail -n 1 <<< "$tablet")" = bar ] || { echo "the last frame does not show the bar alone"; exit 1; }
echo "the swipe closed the tablet's popover and left its bar"

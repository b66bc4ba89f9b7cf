#!/usr/bin/env bash
# End-to-end: the publisher SDK's pull tab and tablet shell against the local
# social host (on a free port, --port 0).
#  1. The main menu (--scene MainMenu): the news tab slides in at the bottom
#     edge with the host's news feed and steps through its banners; the
#     frames show the banner panel.
#  2. A tablet (--device-model iPad2,1, 1024x768): the social UI opened by
#     its console command shows the left bar with the welcome page in a
#     popover; entering as a guest opens the profile page in the popover.
# RunTessarySocialTablet.sh <tessary> <pack> <social_host> <content> <input>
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
    --scene MainMenu --social-host "http://127.0.0.1:$port" \
    --frames 300 --fps 30 --size 640x360 --dump-every 10 --dump-folder "$work/menu" \
    --log-file "$work/menu.txt" > "$work/out.txt" 2>&1 || { echo "tessary (menu) failed"; cat "$work/out.txt"; exit 1; }
grep -q "\[Lumeret\] news tab opened" "$work/menu.txt" || { echo "no news tab on the main menu"; exit 1; }
grep -q "^GET /lite/newsfeed.luid 200$" "$work/requests.txt" || { echo "no request for the news feed"; exit 1; }
menu=$(PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" python3 "$here/SocialTabletFrames.py" pulltab "$work/menu")
echo "menu frames: $(echo $menu)"
grep -q "^banner$" <<< "$menu" || { echo "no frame shows the news banner"; exit 1; }

"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --device-model iPad2,1 --scene Demo --script common/scripts/Demo --social-host "http://127.0.0.1:$port" \
    --input "$input" --frames 600 --fps 30 --dump-every 20 --dump-folder "$work/tablet" \
    --log-file "$work/tablet.txt" > "$work/out.txt" 2>&1 || { echo "tessary (tablet) failed"; cat "$work/out.txt"; exit 1; }
steps=$(grep -a -o "\[Lumeret\] \(social UI stack\|tablet popovers\).*" "$work/tablet.txt" || true)
expected="[Lumeret] tablet popovers shown
[Lumeret] social UI stack: signed-out tab= popovers=1 | splash.luid
[Lumeret] social UI stack: signed-in tab= popovers=1 | profile.luid"
[ "$steps" = "$expected" ] || { echo "the tablet's steps differ:"; echo "$steps"; exit 1; }
tablet=$(PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" python3 "$here/SocialTabletFrames.py" tablet "$work/tablet")
echo "tablet frames: $(echo $tablet)"
# The game shows before the command (the launch images come first), the bar and popover after it.
rest=$(sed -n '/^game$/,$p' <<< "$tablet")
grep -q "^popover$" <<< "$rest" || { echo "no frame after the game shows the bar with a popover"; exit 1; }
[ "$(tail -n 1 <<< "$tablet")" = popover ] || { echo "the last frame does not show the bar with a popover"; exit 1; }
echo "the news tab showed its banners on the main menu, and the tablet shell its pages in a popover"

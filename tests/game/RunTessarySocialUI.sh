#!/usr/bin/env bash
# End-to-end: the SDK's social UI opened from the game by its console
# command and walked by scripted taps against the local social host (on a
# free port, --port 0): the welcome page (signed out), the guest entry to
# the profile page, its "Friends" row, the "News" tab and "Close". The log
# gives the shell's page stack after each step; the frames show each step
# in order and the game again at the end.
# RunTessarySocialUI.sh <tessary> <pack> <social_host> <content> <input>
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
    --scene Demo --script common/scripts/Demo --social-host "http://127.0.0.1:$port" --input "$input" \
    --frames 330 --fps 30 --size 640x360 --dump-every 3 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || { echo "tessary failed"; cat "$work/out.txt"; exit 1; }

steps=$(grep -a -o "\[Lumeret\] social UI .*" "$work/log.txt" | grep -v requested || true)
expected="[Lumeret] social UI stack: signed-out tab=profiletab | splash.luid
[Lumeret] social UI opened
[Lumeret] social UI stack: signed-in tab=profiletab | profile.luid
[Lumeret] social UI stack: signed-in tab=profiletab | profile.luid > friends.luid
[Lumeret] social UI stack: signed-in tab=newstab | news.luid
[Lumeret] social UI closed"
[ "$steps" = "$expected" ] || { echo "the walk's steps differ:"; echo "$steps"; exit 1; }
grep -q "AppShell: a platform screen covers the game" "$work/log.txt" ||
    { echo "the game did not pause under the social UI"; exit 1; }
for page in splash globalnav profile friends news; do
    grep -q "^GET /lite/$page.luid 200$" "$work/requests.txt" || { echo "no request for $page"; cat "$work/requests.txt"; exit 1; }
done

# Each step shows in a frame, in the walk's order, and the game at the end.
shown=$(PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" python3 "$here/SocialUIFrames.py" "$work/frames")
echo "frames: $(echo $shown)"
rest=$shown
for step in splash profile friends news game; do
    rest=$(sed -n "/^$step\$/,\$p" <<< "$rest")
    [ -n "$rest" ] || { echo "no frame shows the step \"$step\" in order"; exit 1; }
done
[ "$(tail -n 1 <<< "$shown")" = game ] || { echo "the last frame does not show the game"; exit 1; }
echo "the social UI opened from the game, walked two pages and a tab by taps, and closed"

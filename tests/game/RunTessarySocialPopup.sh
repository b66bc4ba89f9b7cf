#!/usr/bin/env bash
# End-to-end: an achievement posted to the SDK's session by the console
# command SocialAchievement shows in the session's popup over the running
# game, which does not pause under it. The log says the popup was shown and
# has no pause line; the frames show the popup's title in the theme's
# accent colour at its bottom-left place, where the first frame has none,
# and the game goes on to its last frame.
# RunTessarySocialPopup.sh <tessary> <pack> <social_host> <content> <input>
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
    --frames 120 --fps 30 --size 640x360 --dump-every 2 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || { echo "tessary failed"; cat "$work/out.txt"; exit 1; }

grep -qF "[Lumeret] session popup shown over the game: Saltmarsh cleared" "$work/log.txt" ||
    { echo "no session popup"; grep -F "[Lumeret]" "$work/log.txt"; exit 1; }
! grep -q "AppShell: a platform screen covers the game" "$work/log.txt" ||
    { echo "the game paused under the popup"; exit 1; }
frames=$(ls "$work/frames"/*.png | wc -l)
[ "$frames" -ge 55 ] || { echo "only $frames frames: the game did not run on"; exit 1; }

# The popup's title (accent f0b43c) at the popup's place: x 20..340, y 270..320
# points of the 569 x 320 point layer (scale 1.125), lifted from its anchor
# so that all of it shows.
counts=$(PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" python3 - "$work/frames" <<'PY'
import glob, os, sys
from png_frame import read_png
def near(p, c, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(p[:3], c))
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.png"))):
    width, height, pixel = read_png(path)
    print(sum(near(pixel(x, y), (0xf0, 0xb4, 0x3c)) for x in range(22, 383) for y in range(303, height)))
PY
)
first=$(head -n 1 <<< "$counts")
most=$(sort -n <<< "$counts" | tail -n 1)
echo "accent pixels at the popup's place: first frame $first, most $most"
[ "$most" -ge $((first + 40)) ] || { echo "no frame shows the popup's title"; exit 1; }
echo "the achievement's popup showed over the running game, which went on under it"

#!/usr/bin/env bash
# End-to-end: the SDK's table screen over the game, filled from the local
# social host. The host starts on a free port (--port 0, its first line
# names it); the game, its terms accepted, shows the profile page (its
# frames show the page's rows: the panel in the theme's table colour with
# the name in the accent colour), and the scripted tap on "Friends" posts
# the row's link, after which the friends page shows. Then the README's
# offers command asks the same host for its offers: all three are ready.
# RunTessarySocialPage.sh <tessary> <pack> <social_host> <content> <input> <lumeret>
set -euo pipefail
tessary=$1
pack=$2
social_host=$3
content=$4
input=$5
lumeret=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/SocialHostOnFreePort.sh"

bash "$here/AcceptTerms.sh" "$work/documents"
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --social-host "http://127.0.0.1:$port" --social-page profile --input "$input" \
    --frames 150 --fps 30 --size 640x360 --dump-every 30 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || { echo "tessary failed"; cat "$work/out.txt"; exit 1; }

expect() {
    grep -qF "$1" "$work/log.txt" || { echo "missing in the log: $1"; grep -F "[Lumeret]" "$work/log.txt"; exit 1; }
}
expect "[Lumeret] social page http://127.0.0.1:$port/lite/profile.luid loaded: \"Profile\", 6 rows"
expect "[Lumeret] tablelink friends.luid"
expect "[Lumeret] social page http://127.0.0.1:$port/lite/friends.luid loaded: \"Friends\", 4 rows"
grep -q "^GET /lite/profile.luid 200$" "$work/requests.txt" || { echo "no page request"; cat "$work/requests.txt"; exit 1; }

"$lumeret" --base-url "http://127.0.0.1:$port" --documents "$work/offers-docs" --caches "$work/offers-caches" \
    offers fetch > "$work/offers.txt" 2>&1 || { echo "offers fetch failed"; cat "$work/offers.txt"; exit 1; }
[ "$(grep -c '^offer [0-9]*: .* ready' "$work/offers.txt")" = 3 ] && grep -q "package unpacked" "$work/offers.txt" ||
    { echo "the host's three offers are not all ready"; cat "$work/offers.txt"; exit 1; }

# Each frame: which page it shows. The panel (x 140..500) is mostly the
# theme's table colour 12161e; the profile page's name is drawn in the
# accent colour f0b43c in the top band, the friends page has none there.
pages=$(PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" python3 - "$work/frames" <<'PY'
import glob, os, sys
from png_frame import read_png
def near(p, c, tol=24):
    return all(abs(a - b) <= tol for a, b in zip(p[:3], c))
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.png"))):
    width, height, pixel = read_png(path)
    panel = [pixel(x, y) for x in range(150, 490, 4) for y in range(0, height, 4)]
    table = sum(near(p, (0x12, 0x16, 0x1e)) for p in panel)
    accent = sum(near(pixel(x, y), (0xf0, 0xb4, 0x3c), 40) for x in range(150, 490) for y in range(40, 90))
    white = sum(near(pixel(x, y), (0xee, 0xf2, 0xf8), 30) for x in range(150, 490) for y in range(0, height, 2))
    if table * 2 < len(panel) or white < 100:
        print("none")
    else:
        print("profile" if accent > 200 else "friends")
PY
)
echo "frames: $(echo $pages)"
grep -qx profile <<< "$pages" || { echo "no frame shows the profile page"; exit 1; }
[ "$(tail -n 1 <<< "$pages")" = friends ] || { echo "the last frame does not show the friends page"; exit 1; }
echo "the social host's profile page showed over the game and the tapped row opened the friends page"

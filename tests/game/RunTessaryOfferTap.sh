#!/usr/bin/env bash
# End-to-end: the offers of the local social host over the game. The host
# starts on a free port (--port 0, its first line names it); the game, given
# it as its offers host, shows the ready offers as tiles; the scripted tap on
# the interstitial's tile shows the interstitial (its frames are mostly the
# page's colour 10243a), and the tap on the page's "Get it" opens the
# offer's store sheet (frames mostly f2f2f2). The host's log has the tap's
# telemetry: the affiliate click-through of the interstitial offer.
# RunTessaryOfferTap.sh <tessary> <pack> <social_host> <content> <input>
set -euo pipefail
tessary=$1
pack=$2
social_host=$3
content=$4
input=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/SocialHostOnFreePort.sh"

bash "$here/AcceptTerms.sh" "$work/documents"
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --offers-host "http://127.0.0.1:$port" --input "$input" \
    --frames 150 --fps 30 --size 640x360 --dump-every 10 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || { echo "tessary failed"; tail -20 "$work/out.txt"; exit 1; }

grep -qF "[Offers] tiles: tessary-duel velmo-racer velmo-news" "$work/log.txt" ||
    { echo "the three offers did not show as tiles"; grep -F "[Offers]" "$work/log.txt"; exit 1; }
grep -qF "[Offers] offer velmo-news tapped" "$work/log.txt" ||
    { echo "the interstitial offer was not tapped"; grep -F "[Offers]" "$work/log.txt"; exit 1; }
affiliate=$(grep "^telemetry affiliate " "$work/requests.txt" || true)
for word in "storeId=a" "tracker1=kelvaro" "tracker3=http://127.0.0.1:$port/offers/packages/velmo-news.zip"; do
    grep -qF -- " $word" <<< "$affiliate" ||
        { echo "no affiliate telemetry with $word at the host"; cat "$work/requests.txt"; exit 1; }
done

# Each frame: what it shows (in frame order).
shows=$(PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" python3 - "$work/frames" <<'PY'
import glob, os, sys
from png_frame import read_png
def near(p, c, tol=12):
    return all(abs(a - b) <= tol for a, b in zip(p[:3], c))
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.png"))):
    width, height, pixel = read_png(path)
    samples = [pixel(x, y) for x in range(0, width, 8) for y in range(0, height, 8)]
    page = sum(near(p, (0x10, 0x24, 0x3a)) for p in samples)
    sheet = sum(near(p, (0xf2, 0xf2, 0xf2)) for p in samples)
    print("interstitial" if page * 4 > len(samples) * 3 else "sheet" if sheet * 4 > len(samples) * 3 else "game")
PY
)
echo "frames: $(echo $shows)"
[ "$(head -n 1 <<< "$shows")" = game ] || { echo "the first frame does not show the game"; exit 1; }
grep -qx interstitial <<< "$shows" || { echo "no frame shows the interstitial"; exit 1; }
[ "$(tail -n 1 <<< "$shows")" = sheet ] || { echo "the last frame does not show the store sheet"; exit 1; }
echo "the tapped offer showed its interstitial, its \"Get it\" the store sheet; the host logged" \
     "$(grep -c '^telemetry ' "$work/requests.txt") telemetry requests"

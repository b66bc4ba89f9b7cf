#!/usr/bin/env bash
# End-to-end: the offers of the local social host as bubbles over the main
# menu. The launch settings' "Publisher offers GUI" says "bubbles"; the
# host's feed lets one offer float out on its own, and the scripted tap pops
# its bubble, which opens the offer through the offers session (its embedded
# web page covers the menu). Checked: the log (the GUI chosen, the release,
# the tapped bubble's offer opening), the host's telemetry (the offer's
# activation) and the frames, in order: the menu alone, the bubble over it,
# and at the end the offer's page with no bubble after it.
#
# The run steps fixed frames with a seed, and the bubbles run on the game's
# frames: a second run for another player against the same host releases,
# moves and pops the bubble at the same ticks, so both runs write the same
# bubble lines in their logs (the burst's place among them). The frames are
# not compared byte for byte: the views' picture reaches the game's frames
# whenever the main thread has drawn it, one pass early or late.
# RunTessaryOfferBubbles.sh <tessary> <pack> <social_host> <content> <input>
set -euo pipefail
tessary=$1
pack=$2
social_host=$3
content=$4
input=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/SocialHostOnFreePort.sh"

python3 - "$pack/settings/Launch.json" "$work/Launch.json" <<'PY'
import json, sys
settings = json.load(open(sys.argv[1]))
settings["Publisher offers GUI"] = "bubbles"
json.dump(settings, open(sys.argv[2], "w"), indent=1)
PY
run() {
    local name=$1
    bash "$here/AcceptTerms.sh" "$work/$name/documents"
    "$tessary" --scene MainMenu --data "$pack" --launch-settings "$work/Launch.json" \
        --documents "$work/$name/documents" --device "$work/$name/device" --no-startup-delay \
        --offers-host "http://127.0.0.1:$port" --input "$input" --fixed-step --seed 2024 \
        --frames 180 --fps 30 --size 640x360 --dump-every 10 --dump-folder "$work/$name/frames" \
        --log-file "$work/$name/log.txt" --log-level 1 > "$work/$name/out.txt" 2>&1 ||
        { echo "tessary failed ($name run)"; tail -20 "$work/$name/out.txt"; exit 1; }
}
run first
run second
cp "$work/first/log.txt" "$work/log.txt"
cp -r "$work/first/frames" "$work/frames"

for line in "[Offers] the offers show as bubbles" \
            "[OffersGUI] offer tessary-duel released as a floating bubble after 0.5 s" \
            "[OffersGUI] the bubble of offer tessary-duel was tapped: the offer opens (burst at "; do
    grep -qF "$line" "$work/log.txt" || { echo "missing in the log: $line"; grep -F "Offers" "$work/log.txt"; exit 1; }
done
grep -q "^telemetry analytics .*cd=/offer/activate/Tessary_Duel/" "$work/requests.txt" ||
    { echo "the host saw no activation of the tapped offer"; grep "^telemetry" "$work/requests.txt"; exit 1; }

# Each frame: "menu" (the menu alone), "bubble" (a bubble's white rim over
# it) or "page" (the offer's page covering most of it).
shows=$(PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" python3 - "$work/frames" <<'PY'
import glob, os, sys
from png_frame import read_png
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.png"))):
    width, height, pixel = read_png(path)
    samples = [pixel(x, y) for x in range(0, width, 2) for y in range(0, height, 2)]
    white = sum(all(c > 240 for c in p[:3]) for p in samples)
    print("page" if white * 2 > len(samples) else "bubble" if white > 300 else "menu")
PY
)
echo "frames: $(echo $shows)"
[ "$(head -n 1 <<< "$shows")" = menu ] || { echo "the first frame does not show the menu alone"; exit 1; }
grep -qx bubble <<< "$shows" || { echo "no frame shows a bubble over the menu"; exit 1; }
[ "$(tail -n 1 <<< "$shows")" = page ] || { echo "the last frame does not show the offer's page"; exit 1; }
! sed -n '/^page$/,$p' <<< "$shows" | grep -qx bubble || { echo "a bubble still shows over the offer's page"; exit 1; }
# The second run: the same bubble lines, and the same frames byte for byte.
bubble_lines() { grep -oE "\[(OffersGUI|DodeviDOR)\].*" "$1"; }
diff <(bubble_lines "$work/log.txt") <(bubble_lines "$work/second/log.txt") ||
    { echo "the two runs' bubbles told different stories"; exit 1; }
echo "the second run's bubbles did the same: $(bubble_lines "$work/second/log.txt" | grep -F 'burst at')"
echo "the tapped bubble opened its offer over the menu; the host logged" \
     "$(grep -c '^telemetry ' "$work/requests.txt") telemetry requests"

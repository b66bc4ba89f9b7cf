#!/usr/bin/env bash
# End-to-end: the endless arena lost. The demo's player buys its squad from
# the endless HQ with the arena's start resources; while the first wave's
# generator stands, scripted order keys sell every unit of it
# (data/input/ArenaSellSquad.input), and a squad without units loses the
# wave: the event log shows the purchases, the sales, the lost wave and the
# lost arena's results, and the frames the red tint of the arena's "Lost",
# then the lost panel (its title over the card) to the last frame.
set -euo pipefail
tessary=$1
pack=$2
input=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --arena DemoArena --frames 300 --frame-time 0.05 --seed 4321 --input "$input" --event-log "$work/arena.log" \
    --dump-every 20 --dump-folder "$work/frames" --log-file "$work/arena.txt" > "$work/arena.out" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/arena.out"; exit 1; }

grep -q "Tessary: the squad starts at 0.0,0.0,-30.0" "$work/arena.txt" || {
    echo "the squad was not put on the arena's start flag"; grep -i "squad\|arena" "$work/arena.txt" | head; exit 1; }
[ "$(grep -Ec "^0 bought (TANK|APC|CRAWLER)\*[0-9]+ cost=" "$work/arena.log")" -eq 4 ] || {
    echo "the squad was not bought at the start"; grep -E "bought|buy" "$work/arena.log"; exit 1; }
grep -E " (order|endless|wave|results) " "$work/arena.log" | cut -d' ' -f2- > "$work/story"
cat > "$work/expected" <<'END'
endless triggers on
order sell unit=3 done
order sell unit=2 done
order sell unit=1 done
order sell unit=0 done
endless lost wave=1
END
grep -Ev "^wave 1 area=|^results " "$work/story" | cmp -s - "$work/expected" || {
    echo "the arena was not lost by the sold squad:"; diff "$work/expected" <(grep -Ev "^wave 1 area=|^results " "$work/story"); exit 1; }
grep -q "^wave 1 area=CT[0-2] towers=[0-9]" "$work/story" && grep -q "^results level=Arena01 lost " "$work/story" || {
    echo "no first wave or no lost results"; cat "$work/story"; exit 1; }
grep -q " panel lost level=Arena01 score=0 " "$work/arena.log" || {
    echo "the arena did not end on the lost panel"; grep -E " (panel|results|endless) " "$work/arena.log"; exit 1; }
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 - "$work"/frames/frame_*.png <<'END'
import sys
from png_frame import read_png

def mean(path):
    width, height, pixel = read_png(path)
    total = [0, 0, 0]
    count = 0
    for y in range(0, height, 4):
        for x in range(0, width, 4):
            r, g, b, _ = pixel(x, y)
            total[0] += r; total[1] += g; total[2] += b
            count += 1
    return [v / count for v in total]

def title_pixels(path):
    # The panel's title: white text across the card's top, in the middle.
    width, height, pixel = read_png(path)
    return sum(1 for y in range(height * 22 // 100, height * 28 // 100)
               for x in range(width * 40 // 100, width * 60 // 100)
               if min(pixel(x, y)[:3]) > 220)

frames = sorted(sys.argv[1:])
before = mean([f for f in frames if f.endswith("frame_00100.png")][0])
tints = [mean(f) for f in frames[len(frames) // 2:]]
red = lambda c: c[0] > c[1] + 40 and c[0] > c[2] + 40
print("mean colour while playing %s, reddest once lost %s" % (["%.0f" % v for v in before],
      ["%.0f" % v for v in max(tints, key=lambda c: c[0] - c[1])]))
if red(before) or not any(red(c) for c in tints):
    sys.exit("the lost arena's red tint is missing")
first, last = title_pixels(frames[0]), title_pixels(frames[-1])
print("title pixels in the first frame %d, in the last %d" % (first, last))
if first > 50 or last < 200:
    sys.exit("the arena does not end on the lost panel")
END
echo "the arena was lost when its squad was sold"

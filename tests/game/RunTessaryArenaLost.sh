#!/usr/bin/env bash
# End-to-end: the endless arena lost. The demo's player buys its squad from
# the endless HQ with the arena's start resources; while the first wave's
# generator stands, scripted order keys sell every unit of it
# (data/input/ArenaSellSquad.input), and a squad without units loses the
# wave: the event log shows the purchases, the sales, the lost wave and the
# lost arena's results, and the frames the red tint of the arena's "Lost".
set -euo pipefail
tessary=$1
pack=$2
input=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay \
    --arena DemoArena --frames 300 --frame-time 0.05 --seed 4321 --input "$input" --event-log "$work/arena.log" \
    --dump-every 100 --dump-folder "$work/frames" --log-file "$work/arena.txt" > "$work/arena.out" 2>&1 || {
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
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 - "$work/frames/frame_00100.png" "$work/frames/frame_00300.png" <<'END'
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

before, after = mean(sys.argv[1]), mean(sys.argv[2])
print("mean colour while playing %s, once lost %s" % (["%.0f" % v for v in before], ["%.0f" % v for v in after]))
red = lambda c: c[0] > c[1] + 40 and c[0] > c[2] + 40
if red(before) or not red(after):
    sys.exit("the lost arena's red tint is missing")
END
echo "the arena was lost when its squad was sold"

#!/usr/bin/env bash
# End-to-end: "tessary --profile net" draws the profiler's panels of the 18
# Net counters into its frames: blue outlines from the top-right corner, the
# names in white, nothing in the left half of a 640 x 360 screen.
set -euo pipefail
tessary=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player accepted the terms before: the run goes straight into the game.
"$(dirname "$0")/../AcceptTerms.sh" "$work/documents"

"$tessary" --data "$data" --directories --documents "$work/documents" --device "$work/device" \
    --profile net --size 640x360 --frames 10 --no-startup-delay --dump-every 10 --dump-folder "$work/frames" \
    --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; cat "$work/out.txt"; exit 1; }
[ -s "$work/frames/frame_00010.png" ] || { echo "no frame written"; cat "$work/out.txt"; exit 1; }

python3 - "$work/frames/frame_00010.png" <<'PY'
import struct, sys, zlib

def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 6, "expected 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, lambda x, y: tuple(rows[y][x * 4:x * 4 + 4])

width, height, pixel = read_png(sys.argv[1])
# 360 high: panels at y 1, 51, ..., 301 (301 + 100 > 360): 7 per column, so
# the columns at x 479 and 319 hold 7 panels each and the one at 159 four.
def blue(x, y):
    r, g, b, _ = pixel(x, y)
    return b > 200 and r < 60 and g < 60
for column, panels in ((479, 7), (319, 7), (159, 4)):
    for row in range(panels):
        assert blue(column + 80, 1 + 50 * row), "no panel outline at (%d, %d)" % (column + 80, 1 + 50 * row)
assert not blue(159 + 80, 1 + 50 * 4 + 18), "a 19th panel"
white = sum(1 for y in range(2, 18) for x in range(481, 560) if min(pixel(x, y)[:3]) > 128)
assert white > 20, "no counter name in the first panel"
assert not any(blue(x, y) for x in range(0, 150) for y in range(0, height, 7)), "a panel left of the third column"
print("profiler panels of the Net counters drawn")
PY

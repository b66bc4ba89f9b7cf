#!/usr/bin/env bash
# build_sounds from outside: recipes that ask for more than a sound (an
# effect that writes a file, an unknown effect, a bad argument, a sound
# longer than the cap, a block size the engine's decode reads do not fit)
# are refused with the recipe and the reason; the sound table is written in
# name order (case-insensitively) and a repeated name is refused; the demo's
# cooked table and MS-ADPCM companions keep both rules.
# usage: RunBuildSounds.sh BUILD_SOUNDS SOX COOKED_SOUNDS_FOLDER
set -uo pipefail
build_sounds=$1
sox=$2
cooked=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# recipe_refused "<message>" '<one recipe as JSON>'
recipe_refused() {
    printf '{"sounds": [%s]}\n' "$2" > "$work/recipe.json"
    "$build_sounds" "$sox" "$work/recipe.json" "$work/out" "$work/stamp" > "$work/said.txt" 2>&1
    local status=$?
    if [ "$status" -ne 1 ] || ! grep -qF -- "build_sounds: $1" "$work/said.txt"; then
        echo "FAIL: $2 exited $status (expected 1 and 'build_sounds: $1'):"
        cat "$work/said.txt"
        failed=1
    fi
}

recipe_refused 'a.wav: sox effect "noiseprof" is not one a recipe may use (synth, lowpass' \
    '{"file": "a.wav", "sox": ["synth", "0.2", "sine", "440", "noiseprof", "'"$work"'/profile"]}'
[ -e "$work/profile" ] && { echo "FAIL: a refused recipe wrote $work/profile"; failed=1; }
recipe_refused 'a.wav: sox effect "speed" is not one a recipe may use' \
    '{"file": "a.wav", "sox": ["synth", "0.2", "sine", "440", "speed", "0.01"]}'
recipe_refused 'a.wav: sox effect "lowpass" expects a frequency in Hz, got "abc"' \
    '{"file": "a.wav", "sox": ["synth", "0.2", "sine", "440", "lowpass", "abc"]}'
recipe_refused 'a.wav: sox effect "synth" expects the sound'"'"'s length in seconds, got "sine"' \
    '{"file": "a.wav", "sox": ["synth", "sine", "440"]}'
recipe_refused 'a.wav: a recipe starts with "synth" and the sound'"'"'s length in seconds' \
    '{"file": "a.wav", "sox": ["sine", "440"]}'
recipe_refused 'a.wav: sox effect "repeat" expects a whole number of repeats from 0 to 1000, got "-"' \
    '{"file": "a.wav", "sox": ["synth", "1", "sine", "440", "repeat", "-"]}'
recipe_refused 'a.wav: the sound would last up to 3600 s; a recipe makes at most 30 s' \
    '{"file": "a.wav", "sox": ["synth", 3600, "whitenoise"]}'
recipe_refused 'a.wav: the sound would last up to 2002 s; a recipe makes at most 30 s' \
    '{"file": "a.wav", "sox": ["synth", "2", "sine", "440", "repeat", "1000"]}'
recipe_refused 'a.wav: "block" 256 decodes to 1000 bytes, which do not divide the engine'"'"'s 16384-byte decode reads (134 does)' \
    '{"file": "a.wav", "block": 256, "sox": ["synth", "0.2", "sine", "440"]}'
recipe_refused 'a.wav: unknown key "effects"' \
    '{"file": "a.wav", "effects": ["synth", "0.2", "sine", "440"]}'
recipe_refused 'a sound needs a relative "file" name' \
    '{"file": "../a.wav", "sox": ["synth", "0.2", "sine", "440"]}'

# Accepted: the MS-ADPCM blocks fit the decode reads by default.
cat > "$work/fine.json" <<'JSON'
{"sounds": [
  {"file": "mono.wav", "sox": ["synth", "0.3", "sine", "300-700", "fade", "q", "0.01", "0.3", "0.1", "gain", "-6"]},
  {"file": "stereo.wav", "channels": 2, "sox": ["synth", "0.3", "pluck", "C3", "pluck", "E3", "delay", "0", "0.1", "remix", "-", "reverb", "40"]}
]}
JSON
if ! "$build_sounds" "$sox" "$work/fine.json" "$work/fine" "$work/fine.stamp" > "$work/said.txt" 2>&1; then
    echo "FAIL: good recipes were refused:"; cat "$work/said.txt"; failed=1
fi

# The table: written sorted whatever the source's order; a name repeated in
# another letter case is refused.
table_source() {
    printf '{"class": "SoundEntriesContainer", "form": "solid", "properties": {"Sound entries": [' > "$work/table.json"
    local first=1
    for name in "$@"; do
        [ $first -eq 1 ] || printf ', ' >> "$work/table.json"
        printf '{"Entry name": "%s", "Params": {"Sounds": ["ui/x.wav"], "_2D": true}}' "$name" >> "$work/table.json"
        first=0
    done
    printf ']}}\n' >> "$work/table.json"
}
table_source zeta Alpha tank-fire_special beta tank-fire Tank-Fire2 _under
"$build_sounds" --table "$work/table.json" "$work/table.bin" || { echo "FAIL: the table was refused"; failed=1; }
table_source Click pickup click
if "$build_sounds" --table "$work/table.json" "$work/dup.bin" > "$work/said.txt" 2>&1 ||
    ! grep -qF 'two sound entries are named "Click" and "click" (names are unique whatever their letter case)' \
        "$work/said.txt"; then
    echo "FAIL: a repeated name was not refused:"; cat "$work/said.txt"; failed=1
fi
table_source ok ""
if "$build_sounds" --table "$work/table.json" "$work/empty.bin" > "$work/said.txt" 2>&1 ||
    ! grep -qF 'sound entry 1 has no name' "$work/said.txt"; then
    echo "FAIL: an empty name was not refused:"; cat "$work/said.txt"; failed=1
fi

# Read back as the file format gives it, independently of the engine.
python3 - "$work/table.bin" "$cooked/iPhoneSoundTable.bin" "$work/fine" "$cooked" <<'PY' || failed=1
import os, struct, sys

def names(path):
    data = open(path, "rb").read()
    size, count = struct.unpack_from("<II", data, 0)
    assert size == len(data) - 4, f"{path}: payload size {size}, file {len(data)}"
    at, out = 8, []
    def name():
        nonlocal at
        if data[at] == 0:
            at += 1
            return ""
        end = data.index(0, at + 1)
        text = data[at + 1:end].decode()
        at = end + 1
        return text
    for _ in range(count):
        assert data[at] == 1, f"{path}: a missing entry"
        at += 1
        out.append(name())
        (files,) = struct.unpack_from("<I", data, at)
        at += 4
        for _ in range(files):
            name()
        at += 6 * 4 + 3
    assert at == len(data), f"{path}: {len(data) - at} bytes after the entries"
    return out

def ordered(path):
    got = names(path)
    key = [n.lower().encode() for n in got]
    if key != sorted(key) or len(set(key)) != len(key):
        print(f"FAIL: {path} is not in case-insensitive name order with unique names: {got}")
        return False
    return got

ok = True
expected = ["_under", "Alpha", "beta", "tank-fire", "Tank-Fire2", "tank-fire_special", "zeta"]
got = ordered(sys.argv[1])
if got != expected:
    print(f"FAIL: the table holds {got}, expected {expected}")
    ok = False
demo = ordered(sys.argv[2])
ok = ok and demo is not False
for folder in sys.argv[3:]:
    for root, _, files in os.walk(folder):
        for file in files:
            if not file.endswith(".adpcm"):
                continue
            head = open(os.path.join(root, file), "rb").read(40)
            channels, block = struct.unpack_from("<H", head, 22)[0], struct.unpack_from("<H", head, 32)[0]
            decoded = 4 * block - 24 * channels
            if 16384 % decoded or block > 256:
                print(f"FAIL: {file}: blocks of {block} bytes decode to {decoded}, not a divisor of 16384")
                ok = False
sys.exit(0 if ok else 1)
PY

[ "$failed" -eq 0 ] || exit 1
echo "build_sounds refused every bad recipe and table, and wrote sorted tables and fitting blocks"

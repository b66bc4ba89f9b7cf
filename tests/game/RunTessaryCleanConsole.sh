#!/usr/bin/env bash
# End-to-end: the README's arena command whole and its demo mission command cut short print
# no error and no warning line: the arena from a first launch through its
# fifth wave (whose tower on the road along a line of the sector grid looks
# along the road at the squad: such lines of sight once broke the walk
# through the grid); the demo
# mission played by taps past the tactical map's two toggles (which once
# animated the ability buttons the level hides). A machine without audio, or
# one whose renderer falls behind the loads, may say so.
# The arena's frames show its ground and its HUD: the score bar with money,
# the wave's clock and score, and the wave card (ArenaHUDFrames.py).
set -euo pipefail
tessary=$1
pack=$2
inputs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

machine='^Warning: (tessary: this machine has no audio output; the game runs silent|SoundEngine: no audio output device; the game runs silent|Resource creation queue is causing delay!!!)$'

# run NAME [tessary options...]: a run with its own documents and device
# folders; fails, showing the end of its output, when tessary does.
run() {
    local name=$1
    shift
    "$tessary" --scene Demo --data "$pack" --documents "$work/$name-documents" --device "$work/$name-device" --no-startup-delay \
        "$@" > "$work/$name.out" 2>&1 || { echo "tessary ($name) exited with status $?"; tail -20 "$work/$name.out"; exit 1; }
}

# clean NAME: fails, showing them, when the run printed error or warning lines.
clean() {
    grep -E '^(Error|Warning)' "$work/$1.out" | grep -Ev "$machine" > "$work/$1.noise" || true
    if [ -s "$work/$1.noise" ]; then
        echo "the $1 run printed $(wc -l < "$work/$1.noise") error or warning lines:"
        sort "$work/$1.noise" | uniq -c | sort -rn | head -10
        exit 1
    fi
}

run arena --arena DemoArena --input "$inputs/AnswerAgeGate.input" --seed 4321 --frame-time 0.2 --frames 1100 \
    --event-log "$work/arena.log" --dump-every 10 --dump-folder "$work/arena-frames"
grep -q " wave 5 area=CT" "$work/arena.log" && grep -q " destroyed TOWER_.*\.W5\." "$work/arena.log" || {
    echo "the arena run did not reach the fights of its fifth wave"; grep -E " (wave|destroyed) " "$work/arena.log"; exit 1; }
clean arena
# A mix no device plays keeps to the game's frames: on the wall clock the arena's
# spoken lines outlived the steps that started them and piled up past the
# streams the engine allows, at the pace of the machine.
if grep -q "the game runs silent" "$work/arena.out" && ! grep -Eq "^(tessary|SoundEngine): the mix follows the game's frames$" "$work/arena.out"; then
    echo "the arena's silent mix ran on the wall clock, not on the game's frames"; exit 1
fi

run mission --level DemoMission --fixed-step --input "$inputs/PlayMissionByTaps.input" --event-log "$work/mission.log" \
    --frames 260 --quit-after-mission 3
clean mission

# The frames of the waves: once the arena is won its "Win" fades the view out.
fights=()
for frame in "$work"/arena-frames/frame_*.png; do
    number=$(basename "$frame" .png)
    [ $((10#${number#frame_})) -le 720 ] && fights+=("$frame")
done
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/ArenaHUDFrames.py" 40 \
    "${fights[@]}" > "$work/frames.txt" || {
    echo "the arena's frames do not show its ground and HUD"; cat "$work/frames.txt"; exit 1; }
echo "the arena and the demo mission ran without an error line; the arena shows its ground, score bar and wave card"

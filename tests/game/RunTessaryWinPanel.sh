#!/usr/bin/env bash
# End-to-end: the demo mission played by taps to its win
# (data/input/PlayMissionByTaps.input), as the README's mission command
# plays it but a few seconds longer after the win. The level ends on the
# win panel: the event log's panel line gives the score, bonuses and medals,
# and its score is the one the end line tells; a first win has no best
# before it, so the panel announces a new high score. The frames show the
# panel counting the score up, then, after the input's tap on its card, the
# medal page with the mission's gold medal (WinPanelFrames.py). The game
# services hold the achievements the mission reached: the counters of the
# abilities placed and units bought. Its own achievement (mission 1's: won
# with more than three boosts left) is judged and not reached, the level
# offering no boost.
set -euo pipefail
tessary=$1
pack=$2
input=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"

"$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" --level DemoMission \
    --no-startup-delay --fixed-step --seed 2024 --input "$input" --event-log "$work/mission.log" --frames 8000 \
    --quit-after-mission 8 --dump-every 10 --dump-folder "$work/frames" --log-file "$work/mission.txt" \
    > "$work/mission.out" 2>&1 || { echo "tessary exited with status $?"; tail -20 "$work/mission.out"; exit 1; }

end=$(tail -n 1 "$work/mission.log")
score=$(echo "$end" | grep -o " mission won level=M01 score=[0-9]*" | grep -o "[0-9]*$") || {
    echo "the mission was not won: $end"; exit 1; }
grep -q " panel win level=M01 score=$score bonus=[0-9]*,[0-9]*,[0-9]* medals=[0-3],[0-3] best=0$" "$work/mission.log" || {
    echo "the win panel does not give the end line's score $score"; grep " panel " "$work/mission.log"; exit 1; }
medals=$(grep -o " panel win .* medals=[0-3],[0-3]" "$work/mission.log" | grep -o "[0-3],[0-3]$")
grep -q "GameApplication: analytics LevelComplete" "$work/mission.txt" || {
    echo "the win was not told to the analytics"; exit 1; }
! grep -q " achievement level=1 completed" "$work/mission.log" || {
    echo "the level's own achievement was judged complete without a boost"; exit 1; }
"$tessary" --services-report --documents "$work/documents" > "$work/report.txt"
for line in "^  tessaryvelmo_versatile [0-9.]*%$" \
            "^  tessaryvelmo_myprivatearsenal [0-9.]*%$" "^  tessaryvelmo_pocketchange [0-9.]*%$"; do
    grep -q "$line" "$work/report.txt" || { echo "the game services lack \"$line\""; cat "$work/report.txt"; exit 1; }
done
frames=("$work"/frames/frame_*.png)
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/WinPanelFrames.py" "$medals" \
    "${frames[@]: -6}" > "$work/frames.txt" || { echo "the frames do not end on the win panel"; cat "$work/frames.txt"; exit 1; }
cat "$work/frames.txt"
echo "the mission ended on its win panel with the score $score"

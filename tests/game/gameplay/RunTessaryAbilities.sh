#!/usr/bin/env bash
# End-to-end: the demo mission with every ability it offers placed by
# scripted taps (tessary --level DemoMission --fixed-step --input
# data/input/UseAbilities.input --event-log FILE). Each tap goes from the
# platform's touch through the main screen's ability column and its world
# tap to the placement: the damper field laid by the damper tower's rocket
# is cleared by tapping its markers in order, a repair is placed on the
# squad, an airstrike on the shell tower (hit once, no random point in its
# place), a decoy ahead of the squad with its decoy unit (the view panned
# ahead to reach it), a smoke on the road ahead; the shell tower, the last
# objective standing, falls and leaves its SMOKE drop as the mission is won;
# the win panel takes the taps and the score stored is the one the end line
# tells. The event log tells each placement, the strikes and the drop; the
# run's log holds no effect that showed nothing; the mission is won.
set -euo pipefail
tessary=$1
pack=$2
taps=$3
source "$(dirname "$0")/../DemoMissionRun.sh"
play_demo_mission run --quit-after-mission 6 --frames 8000 --event-log "$work/events.log" --input "$taps"
log="$work/events.log"
show() { grep -E " (ability|drop|hit AIRSTRIKE|mission|damper rocket) " "$log" | grep -v " damper \(holds\|frees\)"; }
# In this order.
expected=(" damper rocket DamperStart at=" " ability placed DAMPER at=.* scripted" " ability damper markers=4"
          " ability damper tap 0" " ability damper tap 1" " ability damper tap 2" " ability damper tap 3"
          " ability damper off solved"
          " ability ended DAMPER" " ability placed REPAIR at=" " ability placed AIRSTRIKE at="
          " ability placed DECOY at=" " ability decoy at=" " ability ended REPAIR healed="
          " ability strike AIRSTRIKE targets=1 " " hit AIRSTRIKE ShellNorth damage=" " ability ended AIRSTRIKE"
          " ability placed SMOKE at=" " ability ended DECOY" " drop type=2 at=14.0,0.0,40.0"
          " results level=M01 won score=" " mission won level=M01 ")
line=0
for event in "${expected[@]}"; do
    found=$(grep -n -- "$event" "$log" | head -n 1 | cut -d: -f1 || true)
    if [ -z "$found" ]; then
        echo "the log has no \"$event\""; show; exit 1
    fi
    if [ "$found" -le "$line" ]; then
        echo "\"$event\" comes too early (line $found)"; show; exit 1
    fi
    line=$found
done
# Every placement was accepted; a damper marker tap was never a miss.
if grep " ability \(refused\|damper miss\)" "$log" | grep -q -v " level over$"; then
    echo "a placement was refused or a marker tap missed"; show; exit 1
fi
# The abilities', the strike's, the drop's and the rocket's effects exist.
if grep -q -E "shows nothing|Couldnt find create|is not SFX" "$work/run.txt"; then
    echo "an effect is missing:"; grep -E "shows nothing|Couldnt find create|is not SFX" "$work/run.txt" | sort -u; exit 1
fi
last=$(tail -n 1 "$log")
case "$last" in
    *" mission won level=M01 score="*) ;;
    *) echo "the log does not end with the mission won: $last"; exit 1 ;;
esac
# The score stored is the end line's.
stored=$(sed -n 's/.* results level=M01 won score=\([0-9]*\) .*/\1/p' "$log")
[ "$stored" = "$(echo "$last" | sed 's/.*score=\([0-9]*\).*/\1/')" ] || {
    echo "the stored score ($stored) is not the end line's: $last"; exit 1; }
echo "abilities by taps: $(grep -c " ability placed" "$log") placed, $last"

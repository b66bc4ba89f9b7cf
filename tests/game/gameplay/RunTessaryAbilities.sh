#!/usr/bin/env bash
# End-to-end: the demo mission with every ability it offers placed by
# scripted taps (tessary --level DemoMission --fixed-step --input
# data/input/UseAbilities.input --event-log FILE). Each tap goes from the
# platform's touch through the main screen's ability column and its world
# tap to the placement: the damper field laid by the damper tower's rocket
# is cleared by tapping its markers in order, a repair is placed on the
# squad, an airstrike on the shell tower (hit once, no random point in its
# place), a decoy ahead of the squad with its decoy unit; the shell tower's
# SMOKE pickup lands and a tap collects it, and a smoke is placed. The event
# log tells each placement, the strikes and the drop; the run's log holds
# no effect that showed nothing; the mission is won.
set -euo pipefail
tessary=$1
pack=$2
taps=$3
source "$(dirname "$0")/../DemoMissionRun.sh"
play_demo_mission run --quit-after-mission 3 --frames 8000 --event-log "$work/events.log" --input "$taps"
log="$work/events.log"
show() { grep -E " (ability|drop|hit AIRSTRIKE|mission) " "$log" | grep -v " damper \(holds\|frees\)"; }
# In this order.
expected=(" ability placed DAMPER at=.* scripted" " ability damper markers=4" " ability damper tap 0"
          " ability damper tap 1" " ability damper tap 2" " ability damper tap 3" " ability damper off solved"
          " ability ended DAMPER" " ability placed REPAIR at=" " ability placed AIRSTRIKE at="
          " ability placed DECOY at=" " ability decoy at=" " ability ended REPAIR healed="
          " ability strike AIRSTRIKE targets=1 " " hit AIRSTRIKE ShellNorth damage=" " ability ended AIRSTRIKE"
          " drop type=2 at=14.0,0.0,40.0" " ability ended DECOY" " drop landed type=2 "
          " drop collected type=2 uses=2" " ability placed SMOKE at=" " mission won level=M02 ")
line=0
for event in "${expected[@]}"; do
    found=$(grep -n -- "$event" "$log" | head -n 1 | cut -d: -f1)
    if [ -z "$found" ]; then
        echo "the log has no \"$event\""; show; exit 1
    fi
    if [ "$found" -le "$line" ]; then
        echo "\"$event\" comes too early (line $found)"; show; exit 1
    fi
    line=$found
done
# Every placement was accepted; a damper marker tap was never a miss.
if grep -q -E " ability (refused|damper miss)" "$log"; then
    echo "a placement was refused or a marker tap missed"; show; exit 1
fi
# The abilities', the strike's, the drop's and the rocket's effects exist.
if grep -q -E "shows nothing|Couldnt find create|is not SFX" "$work/run.txt"; then
    echo "an effect is missing:"; grep -E "shows nothing|Couldnt find create|is not SFX" "$work/run.txt" | sort -u; exit 1
fi
last=$(tail -n 1 "$log")
case "$last" in
    *" mission won level=M02 score="*) ;;
    *) echo "the log does not end with the mission won: $last"; exit 1 ;;
esac
echo "abilities by taps: $(grep -c " ability placed" "$log") placed, $(grep -c " drop collected" "$log") pickup collected, $last"

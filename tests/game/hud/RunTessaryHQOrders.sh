#!/usr/bin/env bash
# End-to-end: the HQ panel's orders by scripted taps in the demo mission
# (data/input/HQPanelOrders.input): each tap goes from the platform's touch
# through the tactical controller and the main screen to the panel. A tank, a
# flamer and an APC are bought (the money taken, the squad full: no buy slot
# in the frame), a disabled upgrade and a disabled buy button are tapped
# (nothing changes: no order in the log, the money as it was), a unit is sold
# and one upgraded; when the panel closes the bought units fly in and fight,
# and the panel opened again shows them in the row; a unit slot dragged past its neighbour swaps
# the two units. The event log tells every order with the money
# left; the frames show the row at each stage.
set -euo pipefail
tessary=$1
pack=$2
taps=$3
source "$(dirname "$0")/../DemoMissionRun.sh"
play_demo_mission run --frames 900 --dump-every 50 --dump-folder "$work/frames" \
    --event-log "$work/events.log" --input "$taps"

# The orders, in order, each with the money left; the two disabled buttons gave none.
expected=$'hq buy TANK_A_BIG done resources=300\nhq buy FLAMER done resources=120
hq buy TANK_A done resources=20\nhq sell unit=0 done resources=120\nhq upgrade unit=0 done resources=30
drop aircraft units=3\nhq swap 0 1 done'
orders=$(grep -E " (hq|drop aircraft) " "$work/events.log" | cut -d' ' -f2-)
[ "$orders" = "$expected" ] || {
    echo "the orders' log differs:"; diff <(echo "$expected") <(echo "$orders"); exit 1; }
# The bought units land; the bought guns (the tank and the APC; the flamer's
# reach is short) fire after they landed; the sold APC is gone.
after=$(sed -n '/ drop aircraft units=3/,$p' "$work/events.log")
bought=$(grep -o " bought [A-Z]*\*[0-9]*" "$work/events.log" | cut -d' ' -f3)
[ "$(wc -w <<< "$bought")" -eq 3 ] || { echo "the log names $(wc -w <<< "$bought") bought units, not 3"; exit 1; }
for unit in $bought; do
    grep -q -F " landed $unit" <<< "$after" || { echo "the bought $unit never landed"; exit 1; }
    case "$unit" in FLAMER*) continue ;; esac
    grep -q -F " fired $unit " <<< "$after" || { echo "the bought $unit never fired"; exit 1; }
done
sold=$(grep -o " sold APC\*[0-9]*" "$work/events.log" | cut -d' ' -f3)
[ -n "$sold" ] && ! grep -q -F "$sold" <<< "$after" || { echo "the sold APC ($sold) is still in the battle"; exit 1; }

# The row in the frames: full after the two buys (the money on the exit); after
# the sale the buy slot is back, its tank button drawn disabled under the tap
# that did nothing and its APC button enabled; the panel opened again shows the
# new roster (the dragged slot back in the row); closed, no row.
check() {
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")/.." python3 "$(dirname "$0")/HQRowFrames.py" \
        "$work/frames/frame_00$1.png" "${@:2}"
}
check 300 UUUUUUE
check 450 UUUUUBE 0.643 0.282 - 0.654 0.674 U
check 750 UUUUUBE
check 900 -------
echo "the HQ panel's orders by taps: $(wc -l <<< "$orders") orders, both refusals changed nothing, the drag swapped two units"

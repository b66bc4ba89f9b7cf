#!/usr/bin/env bash
# End-to-end: each campaign mission and commander trial of the table below
# (the boss levels have runs of their own, RunTessaryBossMission.sh) played
# seeded and in fixed steps twice, side by side: once as a player who gives
# no order (the level must not be won: the squad that drives in alone is
# lost, or the level still holds it when the frames run out), once with the
# level's orders from data/input (the level must be won). The orders' event
# log must also tell the events of the row (the waits on the player that
# ended, the branches taken, the orders and the objectives that fell), "|"
# between them.
#
# A level is added by one line: scene and level name, its orders file in
# data/input, the frames a run may take, the events its orders' run tells.
set -euo pipefail
tessary=$1
pack=$2
inputs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts=$(cd "$(dirname "$0")" && pwd)

levels=$(cat <<'TABLE'
DemoMission DemoMissionOrders.input 4000 sequence wait ValidateRoadConnections done|sequence wait ValidateBuyNUnits done|sequence wait ValidateCloseHQPanel done|sequence wait WaitForAbility done|sequence wait ValidateUnitUpgraded done
Harbour HarbourOrders.input 3000 sequence wait ValidateOpenHQPanel done|sequence wait ValidateBuyNUnits done|sequence branch CheckUnitCount yes|transporter past escort CraneNorth at 0.79|sequence wait WaitUntilTransportedSafe done
Trial01 Trial01Orders.input 3000 sequence hq-buy blocked|sequence wait ValidateAndWaitForMoney done|sequence wait ValidateUnitUpgraded done|sequence branch ValidateAbility yes RepairReady|order upgrade unit=0 done|ability placed REPAIR|destroyed GuardWest|destroyed GuardEast
Trial02 Trial02Orders.input 1500 sequence squad-stop|sequence branch ValidateLiveTowers yes AllStand|sequence squad-start camera|order switch at=0.0,0.0,-50.0 done|destroyed LightSouth|destroyed HeavyNorth|destroyed GateTower
TABLE
)

# play NAME LEVEL FRAMES [tessary options...]: one run with its own player.
play() {
    local name=$1 level=$2 frames=$3
    shift 3
    "$scripts/AcceptTerms.sh" "$work/$name-documents"
    "$tessary" --data "$pack" --documents "$work/$name-documents" --device "$work/$name-device" --no-startup-delay \
        --level "$level" --scene "$level" --fixed-step --seed 2024 --frames "$frames" --quit-after-mission 2 \
        --dump-folder "$work/$name-frames" --log-file "$work/$name.txt" --event-log "$work/$name.log" "$@" \
        > "$work/$name.out" 2>&1 || { echo "tessary ($name) exited with status $?"; tail -20 "$work/$name.out"; return 1; }
}

failed=0
while read -r level orders frames events; do
    play "$level-idle" "$level" "$frames" &
    idle=$!
    play "$level-orders" "$level" "$frames" --input "$inputs/$orders" &
    ordered=$!
    wait "$idle" || { failed=1; continue; }
    wait "$ordered" || { failed=1; continue; }
    idle_end=$(tail -n 1 "$work/$level-idle.log")
    orders_end=$(tail -n 1 "$work/$level-orders.log")
    case "$idle_end" in
        *" mission won "*) echo "$level: won with no order: $idle_end"; failed=1 ;;
    esac
    case "$orders_end" in
        *" mission won "*) ;;
        *) echo "$level: not won with its orders ($orders): $orders_end"; failed=1 ;;
    esac
    ! grep -h -E "Attempt to play nonexistent sound entry|\] Error: " "$work/$level-orders.txt" || {
        echo "$level: the orders' run reported errors"; failed=1; }
    IFS='|' read -r -a wanted <<< "$events"
    for event in "${wanted[@]}"; do
        grep -q -- " $event" "$work/$level-orders.log" || { echo "$level: the orders' log has no \"$event\""; failed=1; }
    done
    echo "$level: no order: ${idle_end#* }; its orders: ${orders_end#* }"
done <<< "$levels"
exit "$failed"

#!/usr/bin/env bash
# End-to-end: the squad's invulnerability (tessary --squad-invulnerable).
# The demo mission's first 400 frames with the switch: the towers hit the
# squad's units, and every hit finds its unit at the hit points of its first
# hit (the log tells the target's hit points before the hit), while the
# squad's hits on the towers still take theirs away.
set -euo pipefail
tessary=$1
pack=$2
source "$(dirname "$0")/DemoMissionRun.sh"
play_demo_mission invulnerable --scene DemoMission --frames 400 --squad-invulnerable \
    --event-log "$work/invulnerable.log"
units='APC|CRAWLER|SHIELDER|TANK|VIP|SUPPLY|FLAMER'
awk -v units="$units" '
    $2 == "hit" {
        split($4, name, "*")
        hp = $6
        sub("hp=", "", hp)
        if (name[1] ~ "^(" units ")$") {
            ++unitHits
            if (!($4 in first)) first[$4] = hp
            else if (first[$4] != hp) { print "hit " $0 " after hp=" first[$4]; bad = 1 }
        } else {
            if ($4 in last && last[$4] > hp) towerHurt = 1
            last[$4] = hp
        }
    }
    END {
        if (unitHits < 5) { print "only " unitHits + 0 " hits on the squad"; exit 1 }
        if (bad) { print "a squad unit lost hit points"; exit 1 }
        if (!towerHurt) { print "no tower lost hit points"; exit 1 }
        print unitHits " hits on the squad took no hit point"
    }' "$work/invulnerable.log"

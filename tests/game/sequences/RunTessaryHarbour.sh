#!/usr/bin/env bash
# End-to-end: the harbour mission (the campaign's third level) played by
# scripted taps, the README's command (tessary --scene Harbour --level
# Harbour --fixed-step --seed 2024 --input data/input/PlayHarbourByTaps.input
# --event-log FILE --frames 4000), twice side by side: both event logs are the same step
# for step, the drill of the mission's start tells its actions (the view
# switches, the squad, the transporter, charges, blocks, artillery, the
# towers, the effects, the triggers, the roads and the scene objects), and
# the log ends with the mission won. The scene uses every action class of
# those families.
set -euo pipefail
tessary=$1
pack=$2
taps=$3
scene=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts=$(cd "$(dirname "$0")/.." && pwd)

run() {
    local name=$1
    "$scripts/AcceptTerms.sh" "$work/$name-documents"
    "$tessary" --data "$pack" --documents "$work/$name-documents" --device "$work/$name-device" --no-startup-delay \
        --scene Harbour --level Harbour --fixed-step --seed 2024 --quit-after-mission 3 --frames 4000 \
        --log-file "$work/$name.txt" --event-log "$work/$name.log" --input "$taps" > "$work/$name.out" 2>&1 || {
        echo "tessary ($name) exited with status $?"; tail -20 "$work/$name.out"; return 1; }
}
run first &
first=$!
run second &
second=$!
wait "$first"
wait "$second"

grep -q "Tessary: switching to the level Harbour (chain 0, level 2)" "$work/first.txt" || {
    echo "the harbour level was not started"; exit 1; }
! grep -h -E "Attempt to play nonexistent sound entry|\] Error: " "$work/first.txt" || {
    echo "the harbour run reported errors"; exit 1; }
cmp -s "$work/first.log" "$work/second.log" || {
    echo "two fixed-step runs of the harbour mission differ"; diff "$work/first.log" "$work/second.log" | head -20; exit 1; }
for event in " sequence enter-tactical" " sequence enter-challenge-editor" " sequence enter-battle instant" \
             " sequence camera-to-squad " " sequence camera-to-transporter " " sequence squad-stop" \
             " sequence squad-start camera" " sequence squad-to-flag RoadStart" " sequence add-unit type=1 level=1 hp=90.0/" \
             " sequence damage-unit slot=1 damage=5.0" " sequence remove-unit slot=4 " " sequence add-money 150 " \
             " sequence unit-available type=6 yes" " sequence transporter stop" " sequence transporter hp=" \
             " sequence transporter hidden" " sequence transporter shown" " sequence transporter start" \
             " sequence add-ability AIRSTRIKE count=" " sequence ability-blocked EMP on" " sequence ability-blocked EMP off" \
             " ability placed ARTILLERY at=" " ability placed ARTILLERY2 at=" " sequence hq-buy blocked" \
             " sequence hq-sell free" " sequence hq-upgrade blocked" " sequence input blocked" " sequence input free" \
             " sequence remove-tower DamperStart" " sequence sfx-object DockBeacon shown" \
             " sequence sfx-object DockBeacon ended keep-sound true-hide" \
             " sequence sfx iPHONE/EFEKTY/Abilities/Repair_01 at JunctionSouth" " sequence trigger EnergizerZone on reenter" \
             " sequence object DockStack hidden" " sequence animation DockStack root" " sequence destroy-set CRATES entities=2" \
             " sequence destroy-sequence ShellNorth NorthDown" " sequence decoy DecoyTruck active" \
             " sequence decoy DecoyTruck destroyed" " sequence road JunctionSouth-JunctionNorth closed" \
             " sequence road-exit JunctionSouth RIGHT open"; do
    grep -q -- "$event" "$work/first.log" || { echo "the harbour log has no \"$event\""; exit 1; }
done
last=$(tail -n 1 "$work/first.log")
case "$last" in
    *" mission won level=M02 score="*) ;;
    *) echo "the log does not end with the harbour won: $last"; exit 1 ;;
esac

# Every class of the camera, squad, ability, tower, effect, trigger, road
# and object families appears in the scene's sequences.
python3 - "$scene" <<'CHECK'
import json, sys
used = set()
for sequence in json.load(open(sys.argv[1]))["sequences"]:
    for track in sequence["Tracks"]:
        used.update(action["class"] for action in track["Actions"])
families = """EnterTactical EnterBattle EnterChallengeEditor CameraGoToPosition StartFollowSquad
CameraGoToSquadPosition CameraGoToTransporterPosition SquadStop SquadStart DamageUnit SetUnitAvailable AddUnit
AddMoney StartTransporter StopTransporter SetTransporterHP PresentTransporter RemoveUnit MoveSquadToFlag BlockInput
UnblockInput AddRepair AddDecoy AddSmoke AddCloak AddBoost AddEmp AddSlowdown AddAirstrike BlockAbility BlockSell
UnblockSell BlockBuy UnblockBuy BlockUpgrade UnblockUpgrade PlaceAbility CameraGoToNextGenerator DamageTower
SpawnTowers SpawnPendingGenerators DrawNextGenerator SpawnNextWave PresentGeneratorWalls
ActivateAllEndlessDropTriggers SetTowerInvulnerable ActivateEnergizer RemoveTower PlaySfx SetUpLocalDecoy
DestroyLocalDecoy ActivateLocalDecoy ActivateTrigger RegisterSfxObject PresentSfxObject PresentObject PlayAnimation
SetObjectDestroySequence DestroyEntitySet EnableConnection EnableConnectorDirection""".split()
missing = [name for name in families if "SequenceAction" + name not in used]
if missing:
    sys.exit("the harbour scene does not use: " + " ".join(missing))
print(len(families), "action classes used")
CHECK
echo "the harbour mission played twice alike to its win: $(grep -c ' sequence ' "$work/first.log") sequence events, $last"

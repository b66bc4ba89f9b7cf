/*
 * Carries out the tower actions, each wholly within OnBegin, with no work left for later ticks. An
 * action looks up its tower by name through gUnitFactory, or the mission through gGameSession, and
 * returns early when the lookup gives null. What it then did goes to gBattleEventLog. Damage and
 * removal write their entry before they act, because the log needs the tower's name and the tower
 * may not outlive the call.
 */
#include "game/sequences/TowerActions.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/SinglePlayerMission.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

namespace {

// The cast gives null for a mission of another kind as well, so callers need just one null test.
SinglePlayerMission* RunningMission()
{
    return gGameSession ? dynamic_cast<SinglePlayerMission*>(gGameSession->GetMission()) : nullptr;
}

// A non-null result also proves that gUnitFactory is set, which lets the remove action use the
// factory again without a test of its own.
Tower* FindTower(const NameString& name)
{
    return gUnitFactory && !name.IsEmpty() ? gUnitFactory->FindTower(name) : nullptr;
}

}  // namespace

// --- spawn a group -----------------------------------------------------------------------------------------------

void SequenceActionSpawnTowers::OnBegin(Sequence*, bool)
{
    SinglePlayerMission* mission = RunningMission();
    if (!mission || groupName_.IsEmpty())
        return;
    const int started = mission->SpawnDeferredObjectives(groupName_.c_str(), showTime_);
    gBattleEventLog.Record("sequence spawn-towers group=%s towers=%d", groupName_.c_str(), started);
}

// --- damage ------------------------------------------------------------------------------------------------------

void SequenceActionDamageTower::OnBegin(Sequence*, bool skipping)
{
    Tower* tower = FindTower(tower_);
    if (!tower)
        return;
    // Read ahead of ChangeHP so that the log shows the hit points the tower had before the blow.
    const float before = tower->GetHP();
    gBattleEventLog.Record("sequence damage-tower %s damage=%.1f hp=%.1f%s", tower->GetLogName(), double(damage_),
                           double(before), tower->IsIndestructible() ? " invulnerable" : "");
    // The tower may be gone when this returns.
    tower->ChangeHP(-damage_, 1.0f, 0.0f, false, allowDrop_, nullptr, skipping, true);
}

// --- remove ------------------------------------------------------------------------------------------------------

void SequenceActionRemoveTower::OnBegin(Sequence*, bool)
{
    Tower* tower = FindTower(tower_);
    if (!tower)
        return;
    gBattleEventLog.Record("sequence remove-tower %s", tower->GetLogName());
    // The spawn index has to be read while the tower still exists, so this comes before
    // RemoveTower. A tower with a negative index skips the step.
    if (SinglePlayerMission* mission = RunningMission(); mission && tower->GetSpawnIndex() >= 0)
        mission->SetPlacementSpawned(tower->GetSpawnIndex(), false);
    tower->RemoveObjectiveMarker();
    gUnitFactory->RemoveTower(tower->GetEntity());
}

// --- invulnerability ---------------------------------------------------------------------------------------------

void SequenceActionSetTowerInvulnerable::OnBegin(Sequence*, bool)
{
    if (!gUnitFactory || entity_.IsEmpty())
        return;
    // The loop runs on after a match, since several towers may share the name; FindTower would
    // hand back a single one.
    for (int i = 0; i < gUnitFactory->GetTowerCount(); ++i) {
        Tower* tower = gUnitFactory->GetTower(i);
        if (!tower || tower->GetName() != entity_)
            continue;
        tower->SetIndestructible(invulnerable_);
        gBattleEventLog.Record("sequence tower-invulnerable %s %s", tower->GetLogName(), invulnerable_ ? "on" : "off");
    }
}

// --- energizer ---------------------------------------------------------------------------------------------------

void SequenceActionActivateEnergizer::OnBegin(Sequence*, bool)
{
    if (energizer_.IsEmpty()) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "SequenceActionActivateEnergizer: energizer name cannot be empty!");
        return;
    }
    Tower* tower = FindTower(energizer_);
    if (!tower) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "SequenceActionActivateEnergizer: energizer '%s' not found!",
                               energizer_.c_str());
        return;
    }
    // A name match alone is not enough: a tower of another type is left as it was and only a
    // warning is printed.
    if (tower->GetType() != uint32_t(TOWER_VACUUM)) {
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "SequenceActionActivateEnergizer: energizer name '%s' points to non-energizer tower!",
                               energizer_.c_str());
        return;
    }
    tower->SetActivated(true);
    gBattleEventLog.Record("sequence energizer %s on", tower->GetLogName());
}

/*
 * Turns boss actions into calls on the current Boss, the unit factory or the VelmoBoss instance.
 * Flags and areas are looked up by name as an action begins, and the boss is fetched anew on each
 * call, so the actions hold no pointers between calls. A boss must have been registered before the
 * actions on it have any effect. The mortar shot alone spans several ticks: OnBegin requests a
 * volley and keeps its id, and OnTick uses that id to wait for the volley or cancel it.
 */
#include "game/sequences/BossActions.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/Boss.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/VelmoBoss.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/mesh/AnimationTrack.h"

namespace {

constexpr const char* kMortar = "SequenceActionVelmoBossMortarShoot: %s";

// The named entity, or null with the error line.
Entity* FindFlag(const NameString& name)
{
    // An empty name is not looked up; it ends in the same error line as a name that is not found.
    Entity* entity = name.IsEmpty() ? nullptr : gEntityManager.FindEntityByName(name.c_str());
    if (!entity)
        gConsole.PrintErrorf(CHANNEL_GAME, "Couldnt find entity:%s", name.c_str());
    return entity;
}

}  // namespace

void SequenceActionRegisterBoss::OnBegin(Sequence*, bool)
{
    Entity* flag = FindFlag(flag_);
    // Both checks come before the allocation, so a boss is created only when there is a factory to
    // hand it to.
    if (!flag || !gUnitFactory)
        return;
    auto* boss = new Boss(flag->GetGlobalPosition());
    gUnitFactory->SetBoss(boss);
    boss->HoldLevel();
}

void SequenceActionBossStartFromEarth::OnBegin(Sequence*, bool)
{
    if (Boss* boss = Boss::GetCurrent())
        boss->StartFromEarth(GetTime());
}

void SequenceActionBossLandOnEarth::OnBegin(Sequence*, bool)
{
    if (Boss* boss = Boss::GetCurrent())
        boss->LandOnEarth(GetTime());
}

void SequenceActionMoveBossToFlag::OnBegin(Sequence*, bool)
{
    // Looked up before the boss, so a wrong flag name is logged even when there is no boss to
    // move.
    Entity* flag = FindFlag(flag_);
    if (!flag)
        return;
    if (Boss* boss = Boss::GetCurrent())
        boss->MoveToFlag(flag->GetGlobalPosition(), GetTime(), allowVerticalMovement_);
}

void SequenceActionBossAddDamageArea::OnBegin(Sequence*, bool)
{
    Entity* area = FindFlag(area_);
    if (!area)
        return;
    if (Boss* boss = Boss::GetCurrent())
        boss->AddDamageArea(area);
}

void SequenceActionBossSwitchDamageBox::OnBegin(Sequence*, bool)
{
    if (Boss* boss = Boss::GetCurrent())
        boss->SwitchDamageBox(number_);
}

void SequenceActionBossEnableGun::OnBegin(Sequence*, bool)
{
    if (Boss* boss = Boss::GetCurrent())
        boss->SetGunEnabled(true);
}

void SequenceActionBossDisableGun::OnBegin(Sequence*, bool)
{
    if (Boss* boss = Boss::GetCurrent())
        boss->SetGunEnabled(false);
}

void SequenceActionBossSwitchGunState::OnBegin(Sequence*, bool)
{
    // Passes the opposite of the state read now: two of these in a row leave the gun as it was.
    if (Boss* boss = Boss::GetCurrent())
        boss->SetGunEnabled(!boss->IsGunEnabled());
}

void SequenceActionBossSwitchToPhaseTwo::OnBegin(Sequence*, bool)
{
    // The towers and the boss are guarded separately, so the towers close even if there is no
    // current boss.
    if (gUnitFactory)
        gUnitFactory->CloseLaserBossTowers();
    if (Boss* boss = Boss::GetCurrent())
        boss->SwitchToPhaseTwo();
}

void SequenceActionBossOpen::OnBegin(Sequence*, bool)
{
    // Concerns the towers only; the boss is neither needed nor told.
    if (gUnitFactory)
        gUnitFactory->OpenLaserBossTowers();
}

void SequenceActionBossHide::OnBegin(Sequence*, bool)
{
    if (Boss* boss = Boss::GetCurrent())
        boss->SetHidden(hide_);
}

void SequenceActionBossDestroyedSegment::OnBegin(Sequence*, bool)
{
}

// --- the final boss ------------------------------------------------------------------------------------------

void SequenceActionVelmoBossMortarShoot::OnBegin(Sequence*, bool)
{
    // Cleared first because the early returns below leave it as it is. Without this, an action
    // begun a second time could keep the id of its earlier volley and cancel that one on a skip.
    shotId_ = -1;
    VelmoBoss* boss = VelmoBoss::GetInstance();
    if (!boss) {
        gConsole.PrintErrorf(CHANNEL_GAME, kMortar, "boss does not exist! (OnBegin)");
        return;
    }
    DynArray<Vector> targets;
    // Goes through the members by address, in slot order. A missing flag costs only its own
    // target: with three names set and one not found, the volley still gets two.
    for (const NameString* name : {&target1_, &target2_, &target3_, &target4_, &target5_}) {
        if (name->IsEmpty())
            continue;
        Entity* flag = gEntityManager.FindEntityByName(name->c_str());
        if (!flag) {
            gConsole.PrintErrorf(CHANNEL_GAME, "SequenceActionVelmoBossMortarShoot: target flag (%s) not found!",
                                 name->c_str());
            continue;
        }
        targets.Add(flag->GetGlobalPosition());
    }
    // Reached both when all the slots are empty and when none of the named flags exists; no shot
    // is requested then and the id stays -1.
    if (targets.Count() == 0) {
        gConsole.PrintErrorf(CHANNEL_GAME, kMortar, "no target flags defined!");
        return;
    }
    shotId_ = boss->RequestMortarShot(targets, instant_);
    gBattleEventLog.Record("sequence boss mortar targets=%d id=%d%s", targets.Count(), shotId_,
                           instant_ ? " instant" : "");
}

int SequenceActionVelmoBossMortarShoot::OnTick(Sequence*, float, float, bool skipping)
{
    VelmoBoss* boss = VelmoBoss::GetInstance();
    // The boss may have gone since OnBegin. Finishing here keeps the sequence from waiting for a
    // volley that nobody can report on.
    if (!boss) {
        gConsole.PrintErrorf(CHANNEL_GAME, kMortar, "boss does not exist! (OnTick)");
        return SEQUENCEACTION_FINISHED;
    }
    // Checked before the shot's progress, so a skip ends the action at once and does not wait for
    // shells in the air.
    if (skipping) {
        // Every volley the boss gave, the first one (id 0) too.
        if (shotId_ >= 0)
            boss->CancelMortarShot(shotId_);
        return SEQUENCEACTION_FINISHED;
    }
    // Elapsed time and progress are unused: the volley decides how long the action runs, not its
    // Time.
    return boss->IsShotDone(shotId_) ? SEQUENCEACTION_FINISHED : SEQUENCEACTION_RUNNING;
}

void SequenceActionVelmoBossRespawnTowers::OnBegin(Sequence*, bool)
{
    // Without the final boss the request is dropped silently, where the mortar action would log an
    // error.
    if (VelmoBoss* boss = VelmoBoss::GetInstance())
        boss->RequestRespawnWave(spawnSet_.c_str(), killSet_.c_str());
}

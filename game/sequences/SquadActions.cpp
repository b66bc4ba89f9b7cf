/*
 * Applies a sequence's changes to the player's regiment, the game session and the mission's
 * transporter. All the work is done in OnBegin, with Preload loading effect templates ahead for
 * the two actions that create one. Each OnBegin looks up its target afresh, returns without a
 * change if it is missing, and writes to the battle event log only when it acts. The skipping flag
 * is ignored throughout, so a skipped sequence still leaves the squad, money and transporter as
 * its actions set them.
 */
#include "game/sequences/SquadActions.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/regiment/Regiment.h"
#include "game/regiment/TransporterUnit.h"
#include "game/sequences/MissionActionHost.h"
#include "game/tactical/TacticalController.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/TemplateRegistry.h"
#include "scene/roads/FlagEntity.h"

namespace {

// The cast gives null both when there is no squad and when the squad is not a Regiment, so callers
// need one test for both.
Regiment* PlayerRegiment()
{
    return dynamic_cast<Regiment*>(PlayerSquad());
}

void PreloadTemplate(const NameString& name)
{
    if (!name.IsEmpty())
        TemplateRegistry::PreloadTemplateByName(name.c_str());
}

}  // namespace

// --- the squad ---------------------------------------------------------------------------------------------------

void SequenceActionSquadStart::OnBegin(Sequence*, bool)
{
    Regiment* regiment = PlayerRegiment();
    if (!regiment)
        return;
    regiment->EnableMovement();
    // With moveCamera_ off the camera's follow state is left as it was, not switched off.
    if (moveCamera_)
        if (TacticalController* controller = MissionTacticalController())
            controller->SetFollowSquad(true);
    gBattleEventLog.Record("sequence squad-start%s", moveCamera_ ? " camera" : "");
}

void SequenceActionSquadStop::OnBegin(Sequence*, bool)
{
    Regiment* regiment = PlayerRegiment();
    if (!regiment)
        return;
    regiment->DisableMovement();
    gBattleEventLog.Record("sequence squad-stop");
}

void SequenceActionMoveSquadToFlag::OnBegin(Sequence*, bool)
{
    // The flag is checked before the squad is looked up, so a wrong name is reported even when
    // there is no squad to move.
    if (flag_.IsEmpty()) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "SequenceActionMoveSquadToFlag: flag name is empty!");
        return;
    }
    const Entity* flag = gEntityManager.FindEntityByName(flag_.c_str());
    if (!flag) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "SequenceActionMoveSquadToFlag: flag '%s' not found!", flag_.c_str());
        return;
    }
    // An entity of another type may carry the same name, so finding it is not enough.
    if (!EntityTypeHierarchy::IsKindOf(flag->GetType(), ENTITY_FLAG)) {
        gConsole.PrintErrorf(CHANNEL_LEVEL,
                             "SequenceActionMoveSquadToFlag: entity '%s' was found, but it's not a script flag!",
                             flag_.c_str());
        return;
    }
    Regiment* regiment = PlayerRegiment();
    if (!regiment)
        return;
    const Vector position = flag->GetGlobalPosition();
    regiment->PlaceOnPath(position);
    // The logged position is the flag's, not read back from the squad after PlaceOnPath.
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_LEVEL,
                    "SequenceActionMoveSquadToFlag: squad moved to flag '%s' (%f, %f, %f).", flag_.c_str(),
                    double(position.x), double(position.y), double(position.z));
    gBattleEventLog.Record("sequence squad-to-flag %s", flag_.c_str());
}

// --- units -------------------------------------------------------------------------------------------------------

void SequenceActionAddUnit::Preload(int, DynArray<NameString>&)
{
    PreloadTemplate(sfx_);
}

void SequenceActionAddUnit::OnBegin(Sequence*, bool)
{
    Regiment* regiment = PlayerRegiment();
    // Compared as unsigned before the cast to int below, so a huge type_ is turned away here and
    // cannot become a negative kind.
    if (!regiment || type_ >= uint32_t(UNIT_KIND_COUNT))
        return;
    Unit* unit = regiment->AddUnit(int(type_), upgradeLevel_);
    if (!unit)
        return;
    // The unit's entity is passed along so that the effect belongs with it; a unit without an
    // entity still joins, only without the effect.
    if (Entity* entity = unit->GetEntity(); entity && !sfx_.IsEmpty())
        gEntityManager.CreateEntityInGame(sfx_.c_str(), entity);
    if (hp_ >= 0.0f)
        unit->SetHP(hp_);
    if (maxHp_ >= 0.0f)
        unit->SetMaxHP(maxHp_);
    // The HP values are read back from the unit, so the log shows real figures even when hp_ and
    // maxHp_ are -1 and nothing was set.
    gBattleEventLog.Record("sequence add-unit type=%u level=%u hp=%.1f/%.1f", type_, upgradeLevel_,
                           double(unit->GetHP()), double(unit->GetMaxHP()));
}

void SequenceActionRemoveUnit::Preload(int, DynArray<NameString>&)
{
    // The effect is a constant and not a property, so it is loaded for every action of this class.
    PreloadTemplate(NameString(kRemovalEffect));
}

void SequenceActionRemoveUnit::OnBegin(Sequence*, bool)
{
    Regiment* regiment = PlayerRegiment();
    // With 4 units, 0 to 3 pass; the slot may still give no unit, hence the second test below.
    if (!regiment || index_ >= uint32_t(regiment->GetUnitCount()))
        return;
    Unit* unit = regiment->GetSquadUnit(int(index_));
    if (!unit)
        return;
    if (Entity* entity = unit->GetEntity()) {
        Entity* effect = TemplateRegistry::FindStubByPath(nullptr, kRemovalEffect)
                             ? gEntityManager.CreateEntityInGame(kRemovalEffect, nullptr)
                             : nullptr;
        // The effect is created without the unit's entity and only takes over its position,
        // because the unit is about to leave.
        if (effect)
            effect->SetGlobalPosition(entity->GetGlobalPosition());
        else
            gConsole.PrintWarningf(CHANNEL_LEVEL, "SequenceActionRemoveUnit: no effect template '%s'", kRemovalEffect);
    }
    // Logged before RemoveUnit, as the unit may not be used after it.
    gBattleEventLog.Record("sequence remove-unit slot=%u %s", index_, unit->GetLogName());
    regiment->RemoveUnit(unit);
}

void SequenceActionDamageUnit::OnBegin(Sequence*, bool)
{
    Regiment* regiment = PlayerRegiment();
    // With 4 units, 1 to 4 pass; the lower bound also keeps index_ - 1 from going below 0.
    if (!regiment || index_ < 1 || index_ > regiment->GetUnitCount())
        return;
    gBattleEventLog.Record("sequence damage-unit slot=%d damage=%.1f", int(index_), double(damage_));
    // Turns the index into a slot from 0: index_ 1 damages slot 0.
    regiment->DamageUnit(index_ - 1, damage_);
}

// --- the session -------------------------------------------------------------------------------------------------

void SequenceActionAddMoney::OnBegin(Sequence*, bool)
{
    if (!gGameSession)
        return;
    // AddResources returns the new total, which is used only for the log.
    const uint32_t total = gGameSession->AddResources(money_, false);
    gBattleEventLog.Record("sequence add-money %u total=%u", money_, total);
}

void SequenceActionSetUnitAvailable::OnBegin(Sequence*, bool)
{
    // The same unsigned check as in AddUnit, made before type_ is cast to int.
    if (!gGameSession || type_ >= uint32_t(UNIT_KIND_COUNT))
        return;
    gGameSession->SetUnitKindAvailable(int(type_), available_);
    gBattleEventLog.Record("sequence unit-available type=%u %s", type_, available_ ? "yes" : "no");
}

// --- the transporter ---------------------------------------------------------------------------------------------

void SequenceActionStartTransporter::OnBegin(Sequence*, bool)
{
    // The log call sits inside the test, so an entry means a transporter was there to be started.
    if (TransporterUnit* transporter = MissionTransporterUnit()) {
        transporter->SetActive(true);
        gBattleEventLog.Record("sequence transporter start");
    }
}

void SequenceActionStopTransporter::OnBegin(Sequence*, bool)
{
    if (TransporterUnit* transporter = MissionTransporterUnit()) {
        transporter->SetActive(false);
        gBattleEventLog.Record("sequence transporter stop");
    }
}

void SequenceActionSetTransporterHP::OnBegin(Sequence*, bool)
{
    TransporterUnit* transporter = MissionTransporterUnit();
    if (!transporter)
        return;
    // Each value is set on its own: hp_ 50 with maxHp_ -1 changes only the HP, and hp_ 0 is set as
    // 0.
    if (hp_ >= 0.0f)
        transporter->SetHP(hp_);
    if (maxHp_ >= 0.0f)
        transporter->SetMaxHP(maxHp_);
    gBattleEventLog.Record("sequence transporter hp=%.1f/%.1f", double(transporter->GetHP()),
                           double(transporter->GetMaxHP()));
}

void SequenceActionPresentTransporter::OnBegin(Sequence*, bool)
{
    if (TransporterUnit* transporter = MissionTransporterUnit()) {
        // Changes only the visibility; whether the transporter is active is left to the start and
        // stop actions.
        transporter->SetVisible(visible_);
        gBattleEventLog.Record("sequence transporter %s", visible_ ? "shown" : "hidden");
    }
}

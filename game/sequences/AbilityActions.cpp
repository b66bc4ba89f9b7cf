/*
 * Carries out the ability, HQ panel and input actions as they begin, by passing their schema
 * fields or template arguments on to the game session, the ability system, the current main
 * screen, the tactical controller and the player's squad. Each OnBegin first checks that what it
 * needs is there, then makes the change and records it in the battle event log. The actions keep
 * no state of their own, so a block is undone only by another call on the same target. The
 * skipping argument is ignored, so a skipped action has the same effect as a played one.
 */
#include "game/sequences/AbilityActions.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/hud/MainScreen.h"
#include "game/regiment/Regiment.h"
#include "game/sequences/MissionActionHost.h"
#include "game/tactical/TacticalController.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"

namespace {

void SetSquadDamageProtected(bool on)
{
    // The cast gives null both when there is no squad and when the squad is not a Regiment; either
    // way nothing is changed.
    if (auto* regiment = dynamic_cast<Regiment*>(PlayerSquad()))
        regiment->SetNoDamageMode(on);
}

void SetInputBlocked(bool blocked)
{
    if (TacticalController* controller = MissionTacticalController())
        controller->SetInputBlocked(blocked);
}

}  // namespace

// --- charges -----------------------------------------------------------------------------------------------------

template <class Schema, int Kind>
void SequenceActionAddAbilityCharge<Schema, Kind>::OnBegin(Sequence*, bool)
{
    // Without a session there is no count to raise, so the action does nothing and logs nothing.
    if (!gGameSession)
        return;
    // Reads the count, adds one and stores it: with 2 charges held, 3 is stored and 3 is logged.
    const uint32_t count = gGameSession->GetAbilityCount(Kind) + 1;
    gGameSession->SetAbilityCount(Kind, count);
    gBattleEventLog.Record("sequence add-ability %s count=%u", kAbilityKindNames[Kind], count);
}

// The body of OnBegin is in this file and the header only declares it, so each schema and kind
// pair must be instantiated here. A new alias in the header without its line here would fail to
// link when used.
template class SequenceActionAddAbilityCharge<SequenceActionAddBoostSchema, ABILITY_BOOST>;
template class SequenceActionAddAbilityCharge<SequenceActionAddRepairSchema, ABILITY_REPAIR>;
template class SequenceActionAddAbilityCharge<SequenceActionAddSmokeSchema, ABILITY_SMOKE>;
template class SequenceActionAddAbilityCharge<SequenceActionAddEmpSchema, ABILITY_EMP>;
template class SequenceActionAddAbilityCharge<SequenceActionAddSlowdownSchema, ABILITY_SLOWDOWN>;
template class SequenceActionAddAbilityCharge<SequenceActionAddCloakSchema, ABILITY_CLOAK>;
template class SequenceActionAddAbilityCharge<SequenceActionAddDecoySchema, ABILITY_DECOY>;
template class SequenceActionAddAbilityCharge<SequenceActionAddAirstrikeSchema, ABILITY_AIRSTRIKE>;

// --- placing -----------------------------------------------------------------------------------------------------

void SequenceActionPlaceAbility::OnBegin(Sequence*, bool)
{
    if (flag_.IsEmpty()) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Enter Flag Name for sequence action Place Ability");
        return;
    }
    // The flag is looked up before the ability name, so when both are wrong only the missing flag
    // is reported.
    const Entity* flag = gEntityManager.FindEntityByName(flag_.c_str());
    if (!flag) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Couldn't find flag: %s", flag_.c_str());
        return;
    }
    const int kind = AbilityKindFromName(ability_.c_str());
    // Must come before the name table is indexed with kind: a result of ABILITY_KIND_COUNT or more
    // means that the name was not recognised.
    if (kind >= ABILITY_KIND_COUNT) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Couldn't find ability: %s", ability_.c_str());
        return;
    }
    gBattleEventLog.Record("sequence place-ability %s at %s", kAbilityKindNames[kind], flag_.c_str());
    // Only the flag's position at this moment is passed on. This action neither checks nor lowers
    // the player's charge count.
    gAbilities.Place(kind, flag->GetGlobalPosition(), false, nullptr);
}

// --- blocks ------------------------------------------------------------------------------------------------------

void SequenceActionBlockAbility::OnBegin(Sequence*, bool)
{
    // The field is unsigned, so this one comparison bounds it for both the session call and the
    // name table below. With 11 kinds, 10 passes and 11 is ignored without a log line.
    if (!gGameSession || ability_ >= uint32_t(ABILITY_KIND_COUNT))
        return;
    gGameSession->SetAbilityBlocked(int(ability_), block_);
    gBattleEventLog.Record("sequence ability-blocked %s %s", kAbilityKindNames[ability_], block_ ? "on" : "off");
}

template <class Schema, int Which, bool Blocked>
void SequenceActionHQPanelBlock<Schema, Which, Blocked>::OnBegin(Sequence*, bool)
{
    // Indexed by Which, so the order must match HQPanelBlock: buy 0, sell 1, upgrade 2.
    static const char* const kNames[] = {"buy", "sell", "upgrade"};
    MainScreen* screen = MainScreen::GetCurrent();
    if (!screen)
        return;
    // Which and Blocked are fixed at compile time, so each instantiation makes just one of these
    // calls. A value added to HQPanelBlock would fall into the upgrade branch unless it gets its
    // own.
    if (Which == HQBLOCK_BUY)
        screen->SetBuyBlocked(Blocked);
    else if (Which == HQBLOCK_SELL)
        screen->SetSellBlocked(Blocked);
    else
        screen->SetUpgradeBlocked(Blocked);
    gBattleEventLog.Record("sequence hq-%s %s", kNames[Which], Blocked ? "blocked" : "free");
}

template class SequenceActionHQPanelBlock<SequenceActionBlockBuySchema, HQBLOCK_BUY, true>;
template class SequenceActionHQPanelBlock<SequenceActionUnblockBuySchema, HQBLOCK_BUY, false>;
template class SequenceActionHQPanelBlock<SequenceActionBlockSellSchema, HQBLOCK_SELL, true>;
template class SequenceActionHQPanelBlock<SequenceActionUnblockSellSchema, HQBLOCK_SELL, false>;
template class SequenceActionHQPanelBlock<SequenceActionBlockUpgradeSchema, HQBLOCK_UPGRADE, true>;
template class SequenceActionHQPanelBlock<SequenceActionUnblockUpgradeSchema, HQBLOCK_UPGRADE, false>;

void SequenceActionBlockInput::OnBegin(Sequence*, bool)
{
    SetInputBlocked(true);
    // With the default enableDamage_ of false this passes true and the squad is protected; with
    // true it passes false, which also ends protection that was already on.
    SetSquadDamageProtected(!enableDamage_);
    gBattleEventLog.Record("sequence input blocked%s", enableDamage_ ? " damage" : "");
}

void SequenceActionUnblockInput::OnBegin(Sequence*, bool)
{
    SetInputBlocked(false);
    // Protection is turned off whatever enableDamage_ the blocking action had; no state from
    // before the block is remembered here.
    SetSquadDamageProtected(false);
    gBattleEventLog.Record("sequence input free");
}

#include "game/hud/HQPanelSquad.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"
#include "game/regiment/Regiment.h"

namespace {

const char* Outcome(bool done)
{
    return done ? "done" : "refused";
}

}  // namespace

int HQPanelSquad::GetUnitCount() const
{
    return regiment_ ? regiment_->GetUnitCount() : 0;
}

HQUnitView HQPanelSquad::GetUnit(int index) const
{
    HQUnitView view;
    const Unit* unit = regiment_ ? regiment_->GetSquadUnit(index) : nullptr;
    if (!unit)
        return view;
    view.kind = int(unit->GetType());
    view.level = unit->GetUpgradeLevel();
    view.hp = unit->GetMaxHP() > 0.0f ? unit->GetHP() / unit->GetMaxHP() : 0.0f;
    view.shield =
        unit->IsUsingShield() && unit->GetShieldHPMax() > 0.0f ? unit->GetShieldHP() / unit->GetShieldHPMax() : -1.0f;
    view.canBeSold = unit->CanBeSold() && (!gGameSession || gGameSession->IsSellingAllowed());
    view.abilityKind = int(unit->GetSpawnAbilityType());
    return view;
}

uint32_t HQPanelSquad::GetResources() const
{
    return gGameSession ? gGameSession->GetResources() : 0;
}

bool HQPanelSquad::IsOffered(int kind) const
{
    return gGameSession && gGameSession->IsUnitKindAvailable(kind);
}

uint32_t HQPanelSquad::GetUnitCost(int kind) const
{
    return gUnitFactory ? gUnitFactory->GetUnitCost(kind) : 0;
}

uint32_t HQPanelSquad::GetUpgradeCost(int kind, uint32_t level) const
{
    return gUnitFactory ? gUnitFactory->GetUnitLevelCost(kind, level) : 0;
}

uint32_t HQPanelSquad::GetUpgradeCount(int kind) const
{
    return gUnitFactory ? std::min(gUnitFactory->GetUnitUpgradeCount(kind), Regiment::kMaxUpgradeLevel) : 0;
}

uint32_t HQPanelSquad::GetResaleValue(int index) const
{
    const Unit* unit = regiment_ ? regiment_->GetSquadUnit(index) : nullptr;
    return unit && gUnitFactory ? gUnitFactory->GetUnitValue(unit) : 0;
}

const char* HQPanelSquad::GetUnitName(int kind) const
{
    return gUnitFactory ? gUnitFactory->GetUnitName(kind) : "";
}

HQUnitStats HQPanelSquad::GetUnitStats(int kind, uint32_t level) const
{
    HQUnitStats stats;
    if (!gUnitFactory)
        return stats;
    stats.firePower = gUnitFactory->GetUnitFirePower(kind, level);
    stats.hp = gUnitFactory->GetUnitHP(kind, level);
    stats.shield = gUnitFactory->GetUnitShield(kind, level);
    return stats;
}

uint32_t HQPanelSquad::GetSupplyCharges(int position, uint32_t level) const
{
    if (!gUnitsConfig || position < 0 || position >= SUPPLY_KIND_COUNT)
        return 0;
    // The table's levels count from 1.
    return gUnitsConfig->GetSupplyParams().GetEntry(position).GetLevel(int(level) + 1).blocksCount;
}

bool HQPanelSquad::BuyUnit(int kind)
{
    const bool done = regiment_ && regiment_->BuyUnit(kind);
    gBattleEventLog.Record("hq buy %s %s resources=%u",
                           kind >= 0 && kind < UNIT_KIND_COUNT ? kUnitKindNames[kind] : "?", Outcome(done),
                           GetResources());
    return done;
}

bool HQPanelSquad::SellUnit(int index)
{
    const bool done = regiment_ && regiment_->SellUnit(index);
    gBattleEventLog.Record("hq sell unit=%d %s resources=%u", index, Outcome(done), GetResources());
    return done;
}

bool HQPanelSquad::UpgradeUnit(int index)
{
    Unit* unit = regiment_ ? regiment_->GetSquadUnit(index) : nullptr;
    // A SUPPLY unit keeps the ability it carries.
    const uint32_t choice = unit && unit->GetType() == UNIT_SUPPLY ? unit->GetSupplyChoice() : uint32_t(-1);
    const bool done = unit && regiment_->UpgradeUnit(unit, choice);
    gBattleEventLog.Record("hq upgrade unit=%d %s resources=%u", index, Outcome(done), GetResources());
    return done;
}

bool HQPanelSquad::SwapUnits(int a, int b)
{
    const bool done = regiment_ && regiment_->SwapUnits(a, b);
    gBattleEventLog.Record("hq swap %d %d %s", a, b, Outcome(done));
    return done;
}

bool HQPanelSquad::SwitchSupply(int index, int position)
{
    Unit* unit = regiment_ ? regiment_->GetSquadUnit(index) : nullptr;
    const bool done = unit && unit->GetType() == UNIT_SUPPLY && position >= 0 && position < SUPPLY_KIND_COUNT &&
                      uint32_t(position) != unit->GetSupplyChoice() && regiment_->UpgradeUnit(unit, uint32_t(position));
    if (done && gGameSession)
        gGameSession->CountSupplySwitch();
    static const char* const kSupplyNames[SUPPLY_KIND_COUNT] = {"BOOST", "REPAIR", "SMOKE", "DECOY", "AIRSTRIKE"};
    gBattleEventLog.Record("hq supply unit=%d %s %s", index,
                           position >= 0 && position < SUPPLY_KIND_COUNT ? kSupplyNames[position] : "?", Outcome(done));
    return done;
}

void HQPanelSquad::BeginArrival()
{
    if (regiment_)
        regiment_->BeginArrival();
}

void HQPanelSquad::CommitArrival()
{
    if (regiment_)
        regiment_->CommitArrival();
}

#pragma once
// Ability, blocking and input actions: a mission's sequences give the
// player ability charges, place an ability at a flag, and block or unblock
// single abilities, buying, selling and upgrading in the HQ panel, and
// touch input as a whole. Each acts once as it begins and then lasts its
// Time; a block lasts until the matching unblock action. What changed goes
// to the battle event log ("sequence ..."). Application thread only.
//
//   SequenceActionAdd<Kind>          one more charge of the kind (Boost, Repair, Smoke, Emp,
//                                    Slowdown, Cloak, Decoy, Airstrike)
//   SequenceActionPlaceAbility       the ability named "Ability" (any letter case) placed at
//                                    the flag "Flag", without using a charge
//   SequenceActionBlockAbility       kind "Ability" (0 to 10) blocked or not ("Block")
//   SequenceActionBlock/UnblockBuy, ...Sell, ...Upgrade   the HQ panel's buttons
//   SequenceActionBlockInput         no camera or world taps; the squad takes no damage
//                                    unless "EnableDamage"
//   SequenceActionUnblockInput       input back, the squad vulnerable again

#include "game/sequences/AbilityActionSchemas.h"

#include "game/gameplay/GameplayTypes.h"

template <class Schema, int Kind>
class SequenceActionAddAbilityCharge : public Schema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

using SequenceActionAddBoost = SequenceActionAddAbilityCharge<SequenceActionAddBoostSchema, ABILITY_BOOST>;
using SequenceActionAddRepair = SequenceActionAddAbilityCharge<SequenceActionAddRepairSchema, ABILITY_REPAIR>;
using SequenceActionAddSmoke = SequenceActionAddAbilityCharge<SequenceActionAddSmokeSchema, ABILITY_SMOKE>;
using SequenceActionAddEmp = SequenceActionAddAbilityCharge<SequenceActionAddEmpSchema, ABILITY_EMP>;
using SequenceActionAddSlowdown = SequenceActionAddAbilityCharge<SequenceActionAddSlowdownSchema, ABILITY_SLOWDOWN>;
using SequenceActionAddCloak = SequenceActionAddAbilityCharge<SequenceActionAddCloakSchema, ABILITY_CLOAK>;
using SequenceActionAddDecoy = SequenceActionAddAbilityCharge<SequenceActionAddDecoySchema, ABILITY_DECOY>;
using SequenceActionAddAirstrike = SequenceActionAddAbilityCharge<SequenceActionAddAirstrikeSchema, ABILITY_AIRSTRIKE>;

// An empty flag name, a missing flag and an unknown ability name are
// logged and place nothing; the placement's own refusals apply.
class SequenceActionPlaceAbility : public SequenceActionPlaceAbilitySchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Kinds above 10 are ignored.
class SequenceActionBlockAbility : public SequenceActionBlockAbilitySchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// The HQ panel switches: which one, and blocked or not.
enum HQPanelBlock : int { HQBLOCK_BUY = 0, HQBLOCK_SELL, HQBLOCK_UPGRADE };

template <class Schema, int Which, bool Blocked>
class SequenceActionHQPanelBlock : public Schema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

using SequenceActionBlockBuy = SequenceActionHQPanelBlock<SequenceActionBlockBuySchema, HQBLOCK_BUY, true>;
using SequenceActionUnblockBuy = SequenceActionHQPanelBlock<SequenceActionUnblockBuySchema, HQBLOCK_BUY, false>;
using SequenceActionBlockSell = SequenceActionHQPanelBlock<SequenceActionBlockSellSchema, HQBLOCK_SELL, true>;
using SequenceActionUnblockSell = SequenceActionHQPanelBlock<SequenceActionUnblockSellSchema, HQBLOCK_SELL, false>;
using SequenceActionBlockUpgrade = SequenceActionHQPanelBlock<SequenceActionBlockUpgradeSchema, HQBLOCK_UPGRADE, true>;
using SequenceActionUnblockUpgrade =
    SequenceActionHQPanelBlock<SequenceActionUnblockUpgradeSchema, HQBLOCK_UPGRADE, false>;

class SequenceActionBlockInput : public SequenceActionBlockInputSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionUnblockInput : public SequenceActionUnblockInputSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

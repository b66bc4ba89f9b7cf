/*
 * Splits each action's data from its behaviour: a class here derives from SequenceAction and holds
 * the fields, and the action class in AbilityActions.h derives from it and overrides OnBegin. Most
 * of these classes add no fields and serve as distinct types, so that each action has a descriptor
 * of its own. Where there are fields they are protected, because the derived action reads them
 * directly when it begins.
 */
#pragma once
// The schemas of the ability, blocking and input actions (AbilityActions.h): each
// class's reflected members, their defaults and its descriptor, under the
// registered name of its action. The content tools cook with these; the
// game derives the actions' behaviour from them. Application thread only.

#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

#include <cstdint>

// Needs no field for the ability: the kind is a template argument of
// SequenceActionAddAbilityCharge, which takes this class as its base.
class SequenceActionAddRepairSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddRepairSchema)
};

class SequenceActionAddDecoySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddDecoySchema)
};

class SequenceActionAddSmokeSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddSmokeSchema)
};

class SequenceActionAddCloakSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddCloakSchema)
};

class SequenceActionAddBoostSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddBoostSchema)
};

class SequenceActionAddEmpSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddEmpSchema)
};

class SequenceActionAddSlowdownSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddSlowdownSchema)
};

class SequenceActionAddAirstrikeSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddAirstrikeSchema)
};

class SequenceActionPlaceAbilitySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPlaceAbilitySchema)

protected:
    // An ability name, turned into a kind by AbilityKindFromName only as the action begins, so an
    // unknown name is reported at that moment.
    NameString ability_;
    // Name of the entity whose global position becomes the target; an empty name is refused before
    // any lookup.
    NameString flag_;
};

class SequenceActionBlockAbilitySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlockAbilitySchema)

protected:
    // A kind number, not a name as in SequenceActionPlaceAbilitySchema. The default 0 is itself a
    // valid kind, so an action left at its defaults blocks kind 0.
    uint32_t ability_ = 0;
    // One class serves both directions: true blocks the kind, false frees it. Buying, selling and
    // upgrading use a pair of classes instead.
    bool block_ = true;
};

class SequenceActionBlockSellSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlockSellSchema)
};

class SequenceActionUnblockSellSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionUnblockSellSchema)
};

class SequenceActionBlockBuySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlockBuySchema)
};

class SequenceActionUnblockBuySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionUnblockBuySchema)
};

class SequenceActionBlockUpgradeSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlockUpgradeSchema)
};

class SequenceActionUnblockUpgradeSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionUnblockUpgradeSchema)
};

class SequenceActionBlockInputSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlockInputSchema)

protected:
    // Used inverted: the squad's protection is set to !enableDamage_, so the default false
    // protects the squad while input is blocked.
    bool enableDamage_ = false;
};

class SequenceActionUnblockInputSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionUnblockInputSchema)
};

/*
 * Holds the data of the waiting validations, while the derived action classes add the behaviour.
 * Each class keeps its settings next to the state the action needs between OnBegin and OnTick, and
 * all of it is protected so that the derived action can use it directly. Settings are the members
 * that the descriptors list; the rest is filled in at run time, and the initialisers cover the
 * time before that.
 */
#pragma once
// The schemas of the waiting validations (ValidationActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/math/Vector.h"
#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

#include <cstdint>

class PathElement;

class SequenceActionValidateRoadConnectionsSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateRoadConnectionsSchema)

protected:
    NameString flag1_;
    NameString flag2_;
    NameString flag3_;
    // Runtime state: the path points nearest to the three flags, in the same order. They are
    // borrowed from the road path, and a null entry means that no point was found.
    PathElement* points_[3] = {};
};

class SequenceActionValidateSquadHealthSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateSquadHealthSchema)

protected:
    float min_ = 0.0f;
};

class SequenceActionValidateUnitSwitchSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateUnitSwitchSchema)

protected:
    bool checkFirstUnitHasMostHp_ = false;
    // Swap count of the HQ panel at the start; a tick looks for a count that differs from it.
    int32_t switchCountAtBegin_ = 0;
};

class SequenceActionValidateBuyNUnitsSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateBuyNUnitsSchema)

protected:
    uint32_t n_ = 0;
    // Purchases made before the action began; n_ is added to this to get the goal.
    uint32_t boughtAtBegin_ = 0;
};

class SequenceActionValidateAndWaitForMoneySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateAndWaitForMoneySchema)

protected:
    uint32_t money_ = 0;
};

class SequenceActionValidateUnitCountSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateUnitCountSchema)

protected:
    NameString unitType_;
    NameString ifYes_;
    int32_t acceptStep_ = 0;
};

class SequenceActionWaitForAbilitySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionWaitForAbilitySchema)

protected:
    NameString sequence_;
    NameString type_;
    // Resolved from type_ when the action begins. While it is negative the wait cannot end.
    int32_t kind_ = -1;
};

class SequenceActionValidateAbilityPlacedOnMarkerSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateAbilityPlacedOnMarkerSchema)

protected:
    NameString marker_;
    NameString ability_;
    uint32_t count_ = 0;
    // Greatest distance from the marker that still counts, and the range handed to the session's
    // placing block.
    float range_ = 20.0f;
    // Overwritten as soon as the action begins or its state is loaded, so the initial value
    // matters only until then.
    int32_t kind_ = 11;
    // Copied from the marker at the start and saved with the action, so a tick needs no lookup of
    // the marker entity.
    Vector markerPosition_ = Vector(0.0f, 0.0f, 0.0f, 0.0f);
};

class SequenceActionValidateUnitUpgradedSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateUnitUpgradedSchema)

protected:
    int32_t upgradedAtBegin_ = 0;
};

class SequenceActionValidateTacticalExitSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateTacticalExitSchema)
};

class SequenceActionValidateTacticalEnterSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateTacticalEnterSchema)
};

class SequenceActionValidateCloseHQPanelSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateCloseHQPanelSchema)
};

class SequenceActionValidateOpenHQPanelSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateOpenHQPanelSchema)
};

class SequenceActionValidateEntityHpSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateEntityHpSchema)

protected:
    NameString entity_;
    // The default of -1 selects the lookup by entity_ instead of the squad.
    int32_t squadIndex_ = -1;
    float value_ = 0.0f;
    bool greater_ = true;
    NameString sequence_;
    // Set anew on each tick that looks up entity_; it is not a setting.
    bool notFound_ = false;
};

class SequenceActionWaitUntilTransportedSafeSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionWaitUntilTransportedSafeSchema)
};

class SequenceActionValidateSupplyActiveAbilitySwitchSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateSupplyActiveAbilitySwitchSchema)

protected:
    uint32_t switchesAtBegin_ = 0;
};

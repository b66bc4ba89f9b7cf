/*
 * Holds the data layer between SequenceAction and the acting classes, whose OnBegin reads these
 * protected members directly. Nothing is checked here: ranges, empty names and negative "leave it
 * alone" values are dealt with when the action begins. A default therefore decides what an action
 * does when its data leaves a property out.
 */
#pragma once
// The schemas of the squad, unit, transporter and money actions (SquadActions.h): each
// class's reflected members, their defaults and its descriptor, under the
// registered name of its action. The content tools cook with these; the
// game derives the actions' behaviour from them. Application thread only.

#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

#include <cstdint>

class SequenceActionSquadStartSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSquadStartSchema)

protected:
    bool moveCamera_ = true;
};

class SequenceActionSquadStopSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSquadStopSchema)
};

class SequenceActionMoveSquadToFlagSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionMoveSquadToFlagSchema)

protected:
    // Has to be filled in: the empty default is reported as an error when the action begins.
    NameString flag_;
};

class SequenceActionAddUnitSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddUnitSchema)

protected:
    uint32_t type_ = 0;
    NameString sfx_;
    // Negative keeps what the new unit came with; 0 is a real value and is set.
    float hp_ = -1.0f;
    float maxHp_ = -1.0f;
    uint32_t upgradeLevel_ = 0;
};

class SequenceActionRemoveUnitSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionRemoveUnitSchema)

protected:
    // Counted from 0, so the default removes the unit in the first slot.
    uint32_t index_ = 0;
};

class SequenceActionDamageUnitSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionDamageUnitSchema)

protected:
    float damage_ = 0.0f;
    // Counted from 1, so the default hits the first unit; 0 and negative values damage none.
    int32_t index_ = 1;
};

class SequenceActionAddMoneySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddMoneySchema)

protected:
    uint32_t money_ = 0;
};

class SequenceActionSetUnitAvailableSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSetUnitAvailableSchema)

protected:
    uint32_t type_ = 0;
    // True by default, so an action that sets only the type makes that kind available.
    bool available_ = true;
};

class SequenceActionStartTransporterSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionStartTransporterSchema)
};

class SequenceActionStopTransporterSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionStopTransporterSchema)
};

class SequenceActionSetTransporterHPSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSetTransporterHPSchema)

protected:
    // Negative leaves the transporter's current value alone, separately for each of the two.
    float hp_ = -1.0f;
    float maxHp_ = -1.0f;
};

class SequenceActionPresentTransporterSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPresentTransporterSchema)

protected:
    bool visible_ = true;
};

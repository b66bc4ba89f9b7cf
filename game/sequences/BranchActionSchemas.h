#pragma once
// The schemas of the branching checks (BranchActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"
#include "sequences/SequenceControlActions.h"

#include <cstdint>

class SequenceActionValidateMoneySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateMoneySchema)

protected:
    NameString yes_;
    NameString no_;
    uint32_t money_ = 0;
};

class SequenceActionValidateAbilitySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateAbilitySchema)

protected:
    NameString yes_;
    NameString no_;
    uint32_t ability_ = 0;
    uint32_t count_ = 0;
};

class SequenceActionValidateLiveTowersSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateLiveTowersSchema)

protected:
    NameString yes_;
    NameString no_;
    uint32_t count_ = 0;
};

class SequenceActionValidateTwoGeneratorsLeftSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateTwoGeneratorsLeftSchema)

protected:
    NameString yes_;
};

class SequenceActionCheckCommanderTrialSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionCheckCommanderTrialSchema)

protected:
    NameString yes_;
    NameString no_;
};

class SequenceActionObjectiveNoUnitLostSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionObjectiveNoUnitLostSchema)
};

class SequenceActionValidateUnitCountOfTypeSchema : public SequenceActionConditionalSequence {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateUnitCountOfTypeSchema)

protected:
    NameString unitType_;
    int32_t acceptStep_ = 0;
};

class SequenceActionValidateTowerFromSetAliveSchema : public SequenceActionConditionalSequence {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionValidateTowerFromSetAliveSchema)

protected:
    NameString towerSet_;
    uint32_t count_ = 1;
    bool alive_ = true;
    bool realTowersOnly_ = true;
};

class SequenceActionCheckUnitCountSchema : public SequenceActionConditionalSequence {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionCheckUnitCountSchema)

protected:
    uint32_t count_ = 0;
};

class SequenceActionNoMoreLocalDecoysSchema : public SequenceActionConditionalSequence {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionNoMoreLocalDecoysSchema)
};

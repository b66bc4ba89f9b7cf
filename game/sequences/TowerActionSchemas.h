#pragma once
// The schemas of the tower actions (TowerActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

class SequenceActionSpawnTowersSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSpawnTowersSchema)

protected:
    NameString groupName_;
    NameString startFlag_;
    float showTime_ = 1.0f;
};

class SequenceActionDamageTowerSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionDamageTowerSchema)

protected:
    NameString tower_;
    float damage_ = 0.0f;
    bool allowDrop_ = true;
};

class SequenceActionRemoveTowerSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionRemoveTowerSchema)

protected:
    NameString tower_;
};

class SequenceActionSetTowerInvulnerableSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSetTowerInvulnerableSchema)

protected:
    NameString entity_;
    bool invulnerable_ = true;
};

class SequenceActionActivateEnergizerSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionActivateEnergizerSchema)

protected:
    NameString energizer_;
};

#pragma once
// The schemas of the endless actions (EndlessActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"
#include "sequences/SequenceAction.h"

class SequenceActionDrawNextGeneratorSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionDrawNextGeneratorSchema)
};

class SequenceActionSpawnNextWaveSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSpawnNextWaveSchema)
};

class SequenceActionSpawnPendingGeneratorsSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSpawnPendingGeneratorsSchema)
};

class SequenceActionCameraGoToNextGeneratorSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionCameraGoToNextGeneratorSchema)
};

class SequenceActionActivateAllEndlessDropTriggersSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionActivateAllEndlessDropTriggersSchema)

protected:
    bool activate_ = true;
};

class SequenceActionPresentGeneratorWallsSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPresentGeneratorWallsSchema)

protected:
    bool visible_ = false;
};

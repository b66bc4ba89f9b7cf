#pragma once
// The schemas of the camera actions (CameraActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/math/Vector.h"
#include "sequences/SequenceAction.h"

class SequenceActionCameraGoToPositionSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionCameraGoToPositionSchema)

protected:
    NameString flagName_;
};

class SequenceActionStartFollowSquadSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionStartFollowSquadSchema)
};

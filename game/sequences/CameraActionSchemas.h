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

class SequenceActionEnterTacticalSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionEnterTacticalSchema)

protected:
    bool instant_ = true;
};

class SequenceActionEnterBattleSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionEnterBattleSchema)

protected:
    bool instant_ = true;
};

class SequenceActionEnterChallengeEditorSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionEnterChallengeEditorSchema)
};

class SequenceActionCameraGoToSquadPositionSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionCameraGoToSquadPositionSchema)
};

class SequenceActionCameraGoToTransporterPositionSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionCameraGoToTransporterPositionSchema)
};

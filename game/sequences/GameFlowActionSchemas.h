#pragma once
// The schemas of the gameflow actions (GameFlowActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "sequences/SequenceAction.h"

class SequenceActionWaitSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionWaitSchema)
};

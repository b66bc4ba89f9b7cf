#pragma once
// The schemas of the screeneffect actions (ScreenEffectActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/math/HDRColor.h"
#include "sequences/SequenceAction.h"

class SequenceActionFadeSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionFadeSchema)

protected:
    HDRColor endColor_ = HDRColor::ZERO;
    HDRColor startColor_ = HDRColor::ZERO;
};

class SequenceActionHideFadeSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionHideFadeSchema)
};

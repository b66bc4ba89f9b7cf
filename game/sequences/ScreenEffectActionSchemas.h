#pragma once
// The schemas of the screeneffect actions (ScreenEffectActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/math/HDRColor.h"
#include "core/text/NameString.h"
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

class SequenceActionQuakeSchema : public SequenceAction {
public:
    // The base Time, the shake's duration, starts at 1.2 s.
    SequenceActionQuakeSchema() { SetTime(1.2f); }
    TOVRIN_REFLECTED_CLASS(SequenceActionQuakeSchema)

protected:
    float xAmplitude_ = 0.27f;
    float xFrequency_ = 6.3f;
    float yAmplitude_ = 0.23f;
    float yFrequency_ = 5.7f;
    float rgbShiftScale_ = 2.5f;
    bool shakeStarted_ = false;
    bool constantScale_ = false;
};

// Its own "Time" is the blend time; the base Time is the action's length.
class SequenceActionActivateFseSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionActivateFseSchema)

protected:
    NameString name_;
    float blendTime_ = 0.5f;
};

class SequenceActionBlinkEntitySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlinkEntitySchema)

protected:
    NameString name_ = NameString("???");
    float speed_ = 1.0f;
    float red_ = 1.0f;
    float green_ = 1.0f;
    float blue_ = 1.0f;
    bool enable_ = true;
};

#pragma once
// The schemas of the hint, text, speech, sound and intro actions
// (SpeechActions.h): each class's reflected members, their defaults and its
// descriptor, under the registered name of its action. The content tools
// cook with these; the game derives the actions' behaviour from them.
// Application thread only.

#include "core/base/Time.h"
#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

#include <cstdint>

class SequenceActionShowHintSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowHintSchema)

protected:
    NameString langPath_;
    NameString debugText_;
};

class SequenceActionHideHintSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionHideHintSchema)
};

class SequenceActionShowScreenTextSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowScreenTextSchema)

protected:
    NameString langPath_;
    NameString debugText_;
};

class SequenceActionStaticTacticalHintSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionStaticTacticalHintSchema)

protected:
    bool enable_ = true;
    NameString hint_;
};

class SequenceActionPlaySpeechSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPlaySpeechSchema)

protected:
    NameString langPath_;
    NameString debugText_;
    int32_t voiceId_ = -1;
    bool transparent_ = true;
};

class SequenceActionBlockSpeechSystemSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlockSpeechSystemSchema)
};

class SequenceActionUnblockSpeechSystemSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionUnblockSpeechSystemSchema)
};

class SequenceActionPlaySoundSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPlaySoundSchema)

protected:
    NameString sound_;
    int32_t soundId_ = -1;
    uint32_t channel_ = 0;
};

class SequenceActionShowIntroSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowIntroSchema)

protected:
    NameString langPath_;
    float showTime_ = 0.0f;
    float delayTime_ = 0.0f;
    bool show_ = true;
    bool controlSound_ = false;
    uint32_t index_ = 0;
    Time endTime_;
};

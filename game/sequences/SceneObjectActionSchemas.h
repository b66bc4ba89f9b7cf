/*
 * These classes hold the parameters of the actions and nothing else: protected fields with
 * in-class defaults, which the derived classes in SceneObjectActions.h read directly in OnBegin.
 * Those derived classes add no fields, so what an action needs to know has to be declared here.
 * Objects are named rather than pointed to; the names are resolved only when the action begins, so
 * an action can exist before its entity does.
 */
#pragma once
// The schemas of the decoy, effect, trigger, road and scene object actions (SceneObjectActions.h): each
// class's reflected members, their defaults and its descriptor, under the
// registered name of its action. The content tools cook with these; the
// game derives the actions' behaviour from them. Application thread only.

#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

#include <cstdint>

class SequenceActionSetUpLocalDecoySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSetUpLocalDecoySchema)

protected:
    NameString name_;
    NameString deathSequence_;
    // Used for both the maximum and the current HP, so a decoy left at the default is set up with
    // 0 of 0.
    float life_ = 0.0f;
    float valueForTowers_ = 0.0f;
    bool visible_ = true;
    bool hpVisible_ = true;
};

class SequenceActionDestroyLocalDecoySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionDestroyLocalDecoySchema)

protected:
    NameString name_;
};

class SequenceActionActivateLocalDecoySchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionActivateLocalDecoySchema)

protected:
    NameString name_;
    bool active_ = false;
    // Needed here too, because the lookup that fetches the decoy takes the health bar choice.
    bool hpVisible_ = true;
};

class SequenceActionRegisterSfxObjectSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionRegisterSfxObjectSchema)

protected:
    NameString name_;
};

class SequenceActionPresentSfxObjectSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPresentSfxObjectSchema)

protected:
    NameString name_;
    bool visible_ = false;
    // Combined with the skip state by OR, so false still ends the effect at once in a skipped
    // sequence.
    bool instant_ = false;
    bool keepSound_ = false;
    bool trueHide_ = false;
};

class SequenceActionPlaySfxSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPlaySfxSchema)

protected:
    NameString sfx_;
    NameString flag_;
    // True leaves the effect its own orientation and takes only the flag's position.
    bool positionOnly_ = true;
};

class SequenceActionActivateTriggerSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionActivateTriggerSchema)

protected:
    NameString name_;
    bool active_ = false;
    bool reenter_ = false;
};

class SequenceActionPresentObjectSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPresentObjectSchema)

protected:
    bool visible_ = false;
    // Wins over visible_: with both true the entity ends up hidden.
    bool destroy_ = false;
    NameString name_;
};

class SequenceActionPlayAnimationSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPlayAnimationSchema)

protected:
    NameString name_;
    NameString animation_;
};

class SequenceActionSetObjectDestroySequenceSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSetObjectDestroySequenceSchema)

protected:
    NameString object_;
    NameString sequenceName_;
};

class SequenceActionDestroyEntitySetSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionDestroyEntitySetSchema)

protected:
    NameString set_;
};

class SequenceActionEnableConnectionSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionEnableConnectionSchema)

protected:
    NameString from_;
    NameString to_;
    bool enable_ = true;
};

class SequenceActionEnableConnectorDirectionSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionEnableConnectorDirectionSchema)

protected:
    NameString connector_;
    // Must equal one of four upper-case names; other text is reported and no exit changes.
    NameString direction_;
    bool enable_ = true;
};

/*
 * Holds the data side of the boss actions, one class per action, each derived from SequenceAction
 * and in turn the base of the action class in BossActions.h. The protected fields are read by that
 * derived class as it begins, and the initial values here are what an action uses when its data
 * sets nothing. Durations are not fields here, as the actions take them from the inherited
 * GetTime.
 */
#pragma once
// The schemas of the boss actions (BossActions.h): each class's reflected
// members, their defaults and its descriptor, under the registered name of
// its action. The content tools cook with these; the game derives the
// actions' behaviour from them. Application thread only.

#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

#include <cstdint>

class SequenceActionRegisterBossSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionRegisterBossSchema)

protected:
    // Names the entity whose position the new boss is created at; if it is not found, no boss is
    // made.
    NameString flag_;
};

class SequenceActionMoveBossToFlagSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionMoveBossToFlagSchema)

protected:
    NameString flag_;
    // Passed unchanged to Boss::MoveToFlag. The default false keeps the boss at its height even if
    // the flag is higher or lower.
    bool allowVerticalMovement_ = false;
};

class SequenceActionBossStartFromEarthSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossStartFromEarthSchema)
};

class SequenceActionBossLandOnEarthSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossLandOnEarthSchema)
};

class SequenceActionBossEnableGunSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossEnableGunSchema)
};

class SequenceActionBossDisableGunSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossDisableGunSchema)
};

// Toggles, so its result depends on the gun actions that ran before it, unlike the enable and
// disable pair.
class SequenceActionBossSwitchGunStateSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossSwitchGunStateSchema)
};

class SequenceActionBossAddDamageAreaSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossAddDamageAreaSchema)

protected:
    // Name of the entity itself, which is passed to the boss as a pointer, not just as a position.
    NameString area_;
};

class SequenceActionBossSwitchDamageBoxSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossSwitchDamageBoxSchema)

protected:
    int32_t number_ = 0;
};

class SequenceActionBossSwitchToPhaseTwoSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossSwitchToPhaseTwoSchema)
};

class SequenceActionBossHideSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossHideSchema)

protected:
    // True hides and false shows again, so a single class covers both directions.
    bool hide_ = true;
};

class SequenceActionBossOpenSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossOpenSchema)
};

// Carries a segment number; it has no effect.
class SequenceActionBossDestroyedSegmentSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBossDestroyedSegmentSchema)

protected:
    int32_t segmentNumber_ = 0;
};

class SequenceActionVelmoBossMortarShootSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionVelmoBossMortarShootSchema)

protected:
    // The slots are read in order and empty ones are skipped: with only target1_ and target4_ set,
    // the volley gets two targets.
    NameString target1_;
    NameString target2_;
    NameString target3_;
    NameString target4_;
    NameString target5_;
    // Goes to the boss with the targets. Either way the action ends only when the boss reports the
    // shot done.
    bool instant_ = true;
};

class SequenceActionVelmoBossRespawnTowersSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionVelmoBossRespawnTowersSchema)

protected:
    NameString spawnSet_;
    NameString killSet_;
};

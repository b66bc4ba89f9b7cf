/*
 * Declares the data half of the game flow actions, one class between SequenceAction and each
 * behaviour class. The fields are protected so that the derived actions can read them directly,
 * and no begin, tick or end code is declared here, which spares users of the schemas the session,
 * HUD and profile headers.
 */
#pragma once
// The schemas of the game flow actions (GameFlowActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

class SequenceActionWaitSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionWaitSchema)
};

class SequenceActionGameplayStartSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionGameplayStartSchema)
};

class SequenceActionGameplayStopSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionGameplayStopSchema)
};

class SequenceActionStartGameSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionStartGameSchema)
};

class SequenceActionStopGameSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionStopGameSchema)
};

class SequenceActionSaveGameSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSaveGameSchema)
};

class SequenceActionSetTimeLimitSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSetTimeLimitSchema)

protected:
    // Handed unchanged to the mission's SetTimeLimit, including the default 0.
    float limit_ = 0.0f;
};

class SequenceActionSwitchSceneSchema : public SequenceAction {
public:
    SequenceActionSwitchSceneSchema();
    TOVRIN_REFLECTED_CLASS(SequenceActionSwitchSceneSchema)

protected:
    // An empty name makes the action do nothing; the constructor fills in the main menu scene.
    NameString scene_;
};

class SequenceActionWaitFixedTimePerUnitSchema : public SequenceAction {
public:
    SequenceActionWaitFixedTimePerUnitSchema();
    TOVRIN_REFLECTED_CLASS(SequenceActionWaitFixedTimePerUnitSchema)

protected:
    // Seconds for one unit. At the default 0 the computed length is 0, so the wait finishes on its
    // first tick.
    float timePerUnit_ = 0.0f;
};

class SequenceActionPauseCombatSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPauseCombatSchema)

protected:
    // The sense is inverted on use: true switches the battle off, false switches it on again.
    bool pause_ = true;
};

class SequenceActionBlockCombatSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlockCombatSchema)
};

class SequenceActionShowWinPanelSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowWinPanelSchema)

protected:
    // When true, the action's end passes the menu's return page to EndLevel and switches to the
    // main menu scene. When false, it passes page 0 and requests no scene switch.
    bool switchToNextMission_ = true;
};

class SequenceActionShowLostPanelSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowLostPanelSchema)
};

class SequenceActionMarkCurrentMissionAchievementAsFailedSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionMarkCurrentMissionAchievementAsFailedSchema)
};

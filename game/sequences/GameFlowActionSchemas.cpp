/*
 * Fills in the class descriptors of the game flow action schemas. Each descriptor ties a schema
 * class to its registered name and to the SequenceAction base, and those whose class has a field
 * of its own expose it as a named property. Two constructors supply defaults that the header's
 * member initialisers don't: the scene to switch to and the length of the per-unit wait.
 */
#include "game/sequences/GameFlowActionSchemas.h"

#include "game/gameplay/DataFileNames.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <cfloat>

// The registered name drops the "Schema" suffix, because the behaviour class derived from this one
// goes by the same name.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionWaitSchema, "SequenceActionWait", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionGameplayStartSchema, "SequenceActionGameplayStart", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionGameplayStopSchema, "SequenceActionGameplayStop", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionStartGameSchema, "SequenceActionStartGame", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionStopGameSchema, "SequenceActionStopGame", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSaveGameSchema, "SequenceActionSaveGame", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSetTimeLimitSchema, "SequenceActionSetTimeLimit", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Limit", &SequenceActionSetTimeLimitSchema::limit_));
}

SequenceActionSwitchSceneSchema::SequenceActionSwitchSceneSchema()
{
    // Stays in force when the data gives no "Scene", so an action left at its defaults leads to
    // the main menu.
    scene_.Set(GetMainMenuSceneName());
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSwitchSceneSchema, "SequenceActionSwitchScene", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Scene", &SequenceActionSwitchSceneSchema::scene_));
}

// With FLT_MAX as its Time, the wait is ended by the behaviour class's OnTick instead.
SequenceActionWaitFixedTimePerUnitSchema::SequenceActionWaitFixedTimePerUnitSchema()
{
    // It lasts as long as its squad needs, not a Time of its own.
    SetTime(FLT_MAX);
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionWaitFixedTimePerUnitSchema, "SequenceActionWaitFixedTimePerUnit", SequenceAction)
{
    // A factor, not a total: the behaviour multiplies it by the squad's unit count as the action
    // begins.
    descriptor->AddProperty(
        MakeProperty<PROPERTY_FLOAT>("TimePerUnit", &SequenceActionWaitFixedTimePerUnitSchema::timePerUnit_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPauseCombatSchema, "SequenceActionPauseCombat", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Pause", &SequenceActionPauseCombatSchema::pause_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlockCombatSchema, "SequenceActionBlockCombat", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowWinPanelSchema, "SequenceActionShowWinPanel", SequenceAction)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_BOOL>("SwitchToNextMission", &SequenceActionShowWinPanelSchema::switchToNextMission_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowLostPanelSchema, "SequenceActionShowLostPanel", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionMarkCurrentMissionAchievementAsFailedSchema,
                        "SequenceActionMarkCurrentMissionAchievementAsFailed", SequenceAction)
{
}

/*
 * Holds the table of the game's action schemas and passes it to the engine's registration in a
 * single call. The rows gather six families of actions: screen effects, camera, endless, towers,
 * markers and game flow. Each row pairs a creatable class with the flag that also lists it in
 * SequenceActionFactory. The rows run in the same order as the behaviour table in
 * RegisterGameSequenceActions, so an action added to one table needs its counterpart at the same
 * place in the other.
 */
#include "game/sequences/GameSequenceActionSchemas.h"

#include "game/sequences/CameraActionSchemas.h"
#include "game/sequences/EndlessActionSchemas.h"
#include "game/sequences/GameFlowActionSchemas.h"
#include "game/sequences/MarkerActionSchemas.h"
#include "game/sequences/ScreenEffectActionSchemas.h"
#include "game/sequences/TowerActionSchemas.h"

#include "sequences/SequenceActionRegistration.h"

namespace {

// One line each, in their fixed order.
const SequenceActionClass kGameActionClasses[] = {
    {CreatableClass<SequenceActionFadeSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionHideFadeSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionWaitSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionCameraGoToPositionSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionStartFollowSquadSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionDrawNextGeneratorSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionSpawnNextWaveSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionSpawnPendingGeneratorsSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionCameraGoToNextGeneratorSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionActivateAllEndlessDropTriggersSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionPresentGeneratorWallsSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionSpawnTowersSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionDamageTowerSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionRemoveTowerSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionSetTowerInvulnerableSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionActivateEnergizerSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionPlaceTacticalMarkerSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionRemoveTacticalMarkerSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionGameplayStartSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionGameplayStopSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionStartGameSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionStopGameSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionSaveGameSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionSetTimeLimitSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionSwitchSceneSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionWaitFixedTimePerUnitSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionPauseCombatSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionBlockCombatSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionShowWinPanelSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionShowLostPanelSchema>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionMarkCurrentMissionAchievementAsFailedSchema>(), SEQUENCEACTION_LISTED},
};

}  // namespace

// What a name creates depends on what ran before. Called on its own, as by the content tools, this
// makes the schema classes themselves the ones created, with data but no game behaviour. Called
// after the behaviour classes were registered, it finds the names taken and keeps those entries.
void RegisterGameSequenceActionSchemas()
{
    // The table goes in as an array, with no separate row count to keep in step when a row is
    // added.
    RegisterSequenceActions(kGameActionClasses);
}

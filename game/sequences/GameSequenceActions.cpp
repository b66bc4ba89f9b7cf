// The game's action classes, one line each, in their fixed order: every one
// enters the class factory (after the engine's), the listed ones also
// SequenceActionFactory. This library is linked whole into every program
// that reads the game's scenes (the game, the scene cooker, the fuzz target).

#include "game/sequences/CameraActions.h"
#include "game/sequences/EndlessActions.h"
#include "game/sequences/GameFlowActions.h"
#include "game/sequences/MarkerActions.h"
#include "game/sequences/ScreenEffectActions.h"
#include "game/sequences/TowerActions.h"

#include "sequences/SequenceActionRegistration.h"

namespace {

const SequenceActionClass kGameActionClasses[] = {
    {&SequenceActionFade::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionHideFade::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionWait::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionCameraGoToPosition::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionStartFollowSquad::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionDrawNextGenerator::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionSpawnNextWave::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionSpawnPendingGenerators::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionCameraGoToNextGenerator::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionActivateAllEndlessDropTriggers::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionPresentGeneratorWalls::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionSpawnTowers::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionDamageTower::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionRemoveTower::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionSetTowerInvulnerable::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionActivateEnergizer::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionPlaceTacticalMarker::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionRemoveTacticalMarker::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
};

const SequenceActionRegistration registerGameActions(kGameActionClasses);

} // namespace

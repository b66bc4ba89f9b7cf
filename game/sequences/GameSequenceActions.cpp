/*
 * Registers the game's playable actions in three steps: the engine's actions, then the game's
 * behaviour classes, then the schema table. The steps share the class factory, where the first
 * class to take a name keeps it, so their order decides which class a scene's action name creates.
 */
#include "game/sequences/GameSequenceActions.h"

#include "game/sequences/CameraActions.h"
#include "game/sequences/EndlessActions.h"
#include "game/sequences/GameFlowActions.h"
#include "game/sequences/GameSequenceActionSchemas.h"
#include "game/sequences/MarkerActions.h"
#include "game/sequences/ScreenEffectActions.h"
#include "game/sequences/TowerActions.h"

#include "sequences/SequenceActionRegistration.h"

// A new action needs a row here as well as in the schema table. With the schema row alone, its
// name would create the plain schema class, which loads its data but lacks the behaviour's
// overrides.
void RegisterGameSequenceActions()
{
    // The engine's actions keep the first class indices.
    RegisterEngineSequenceActions();
    // Each behaviour class takes its schema's name first (the schema table
    // below then keeps it), in the table's order.
    static const ReflectedClassEntry kBehaviours[] = {
        CreatableClass<SequenceActionFade>(),
        CreatableClass<SequenceActionHideFade>(),
        CreatableClass<SequenceActionWait>(),
        CreatableClass<SequenceActionCameraGoToPosition>(),
        CreatableClass<SequenceActionStartFollowSquad>(),
        CreatableClass<SequenceActionDrawNextGenerator>(),
        CreatableClass<SequenceActionSpawnNextWave>(),
        CreatableClass<SequenceActionSpawnPendingGenerators>(),
        CreatableClass<SequenceActionCameraGoToNextGenerator>(),
        CreatableClass<SequenceActionActivateAllEndlessDropTriggers>(),
        CreatableClass<SequenceActionPresentGeneratorWalls>(),
        CreatableClass<SequenceActionSpawnTowers>(),
        CreatableClass<SequenceActionDamageTower>(),
        CreatableClass<SequenceActionRemoveTower>(),
        CreatableClass<SequenceActionSetTowerInvulnerable>(),
        CreatableClass<SequenceActionActivateEnergizer>(),
        CreatableClass<SequenceActionPlaceTacticalMarker>(),
        CreatableClass<SequenceActionRemoveTacticalMarker>(),
        CreatableClass<SequenceActionGameplayStart>(),
        CreatableClass<SequenceActionGameplayStop>(),
        CreatableClass<SequenceActionStartGame>(),
        CreatableClass<SequenceActionStopGame>(),
        CreatableClass<SequenceActionSaveGame>(),
        CreatableClass<SequenceActionSetTimeLimit>(),
        CreatableClass<SequenceActionSwitchScene>(),
        CreatableClass<SequenceActionWaitFixedTimePerUnit>(),
        CreatableClass<SequenceActionPauseCombat>(),
        CreatableClass<SequenceActionBlockCombat>(),
        CreatableClass<SequenceActionShowWinPanel>(),
        CreatableClass<SequenceActionShowLostPanel>(),
        CreatableClass<SequenceActionMarkCurrentMissionAchievementAsFailed>(),
    };
    // Must come before the schema call below; the other way round, the schema classes would hold
    // the names.
    RegisterClasses(kBehaviours);
    // Adds the listing in SequenceActionFactory, which RegisterClasses takes no flags for.
    RegisterGameSequenceActionSchemas();
}

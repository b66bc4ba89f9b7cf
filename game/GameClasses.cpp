/*
 * Runs the registration function of the engine and then those of the game's modules, in one fixed
 * sequence with no conditions.
 */
#include "game/GameClasses.h"

#include "Engine/composition/EngineClasses.h"
#include "game/entities/EntityClasses.h"
#include "game/gameplay/GameplayClasses.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "game/mission/MissionClasses.h"
#include "game/profile/ProfileClasses.h"
#include "game/regiment/RegimentClasses.h"
#include "game/scorecenter/ScoreCenterClasses.h"
#include "game/sequences/GameSequenceActions.h"

void RegisterGameClasses()
{
    // A module's classes become known only through its call in this list.
    RegisterEngineClasses();
    RegisterGameplayConfigClasses();
    RegisterGameplayClasses();
    RegisterEntityClasses();
    RegisterMissionClasses();
    RegisterProfileClasses();
    RegisterRegimentClasses();
    RegisterScoreCenterClasses();
    RegisterGameSequenceActions();
}

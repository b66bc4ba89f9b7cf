// The battle tests' program: the classes of the libraries it links (core,
// scene, the rule data and the gameplay classes), as BattleFixture asks.

#include "BattleTestSupport.h"

#include "core/CoreClasses.h"
#include "game/gameplay/GameplayClasses.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "scene/SceneClasses.h"

void battletest::RegisterBattleTestClasses()
{
    RegisterCoreClasses();
    RegisterSceneClasses();
    RegisterGameplayConfigClasses();
    RegisterGameplayClasses();
}

// A game test program that plays with the game's data: every class of the
// game program (game/GameClasses.h), as BattleFixture asks.

#include "gameplay/BattleTestSupport.h"

#include "game/GameClasses.h"

void battletest::RegisterBattleTestClasses()
{
    RegisterGameClasses();
}

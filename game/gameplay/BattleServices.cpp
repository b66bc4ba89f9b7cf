/*
 * Keeps the one installed host pointer, without owning it, and reaches the squad through it.
 */
#include "game/gameplay/BattleServices.h"

namespace {

BattleHost* gBattleHost = nullptr;

}  // namespace

void SetBattleHost(BattleHost* host)
{
    gBattleHost = host;
}

BattleHost* GetBattleHost()
{
    return gBattleHost;
}

BattleSquad* GetBattleSquad()
{
    return gBattleHost ? gBattleHost->GetSquad() : nullptr;
}

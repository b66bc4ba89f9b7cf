/*
 * Flies one shell along its arc and keeps a shared table of how many shells of a shot id are still
 * in the air. The constructor counts a shell in; it is counted out either by the landing step of
 * Update or, when it is deleted before that, by the destructor. The landing step has a fixed
 * order: landing time, area damage, count, then the word to the boss. Later steps just wait for
 * the linger time to pass.
 */
#include "game/gameplay/MortarProjectile.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/FinalBossAssets.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/VelmoBoss.h"

#include "core/containers/DynArray.h"
#include "scene/kinds/SFXEntity.h"

#include <algorithm>
#include <cmath>

namespace {

// A pair exists while its count is above 0: both places that count down remove it at 0.
struct LiveShells {
    int shotId;
    int count;
};

DynArray<LiveShells>& LiveTable()
{
    static DynArray<LiveShells> table;
    return table;
}

int FindShotId(int shotId)
{
    const DynArray<LiveShells>& table = LiveTable();
    for (int i = 0; i < table.Count(); ++i)
        if (table[i].shotId == shotId)
            return i;
    return -1;
}

}  // namespace

MortarProjectile::MortarProjectile(const Vector& launch, const Vector& target, GameEntity* targetUnit, int shotId)
    : shotId_(shotId)
{
    targetUnit_.Set(targetUnit);
    // Three shells fired with id 7 share one pair, {7, 3}.
    const int slot = FindShotId(shotId);
    if (slot >= 0)
        ++LiveTable()[slot].count;
    else
        LiveTable().Add(LiveShells{shotId, 1});

    const float distance = std::sqrt((target - launch).Length2());
    // A distance of 250 gives 2.5, so speed grows along with distance; a distance of 40 stays at
    // 1.
    scale_ = std::max(1.0f, distance / 100.0f);
    const float speed = gTowersConfig ? gTowersConfig->GetDamperConfig().speed : 0.0f;
    flight_ = ArcFlight(launch, target, speed * scale_);
    if (SFXEntity* effect = BattleEffects::CreateExpectedEffect("the mortar shell", FinalBossAssets::kMortarShell)) {
        effect->SetSpawnRateMultiplier(scale_);
        effect->SetElementValue("PARTICLE1", scale_);
        effect->SetElementValue("PARTICLE2", scale_);
        effect->SetDeleteAtStop(true);
        effect->SetGlobalPosition(flight_.shown);
        effect_.Set(effect);
    }
    gBattleEventLog.Record("mortar shell id=%d from=%s to=%s", shotId, BattleEventLog::FormatPosition(launch).c_str(),
                           BattleEventLog::FormatPosition(target).c_str());
}

MortarProjectile::~MortarProjectile()
{
    // A shell deleted in flight (a reset) leaves the count of its id.
    if (impactTime_ == 0) {
        const int slot = FindShotId(shotId_);
        // Removes the pair without telling the boss: a shell deleted in flight is no landing.
        if (slot >= 0 && --LiveTable()[slot].count <= 0)
            LiveTable().RemoveAt(slot);
    }
    BattleEffects::BreakAndRelease(effect_);
}

int MortarProjectile::Update()
{
    if (impactTime_ == 0) {
        const bool arrived = flight_.Step(flight_.targetPoint, BattleClock::GameStep());
        flight_.PlaceEffect(effect_.Get());
        if (!arrived)
            return 0;
        // From here on the nonzero time marks the shell as landed, which keeps the destructor from
        // counting it out again.
        impactTime_ = BattleClock::GameNow() + BattleClock::Ticks(kLinger);
        gBattleEventLog.Record("mortar landed id=%d at=%s", shotId_,
                               BattleEventLog::FormatPosition(flight_.targetPoint).c_str());
        // The shell bursts where it lands: the boss tower that fired it
        // hurts what stands within its area damage radius.
        if (GameEntity* launcher = targetUnit_.Get())
            if (launcher->IsTower() && !launcher->IsDestroyed()) {
                auto* tower = static_cast<Tower*>(launcher);
                tower->DealAreaDamage(tower->GetAreaDamageRadius(), flight_.targetPoint);
            }
        // Looked up after the damage, so no table index is held across that call. The pair goes
        // before the boss is told, so GetLiveCount already answers 0 for this id inside
        // OnShotLanded.
        const int slot = FindShotId(shotId_);
        if (slot >= 0 && --LiveTable()[slot].count <= 0) {
            LiveTable().RemoveAt(slot);
            if (VelmoBoss* boss = VelmoBoss::GetInstance())
                boss->OnShotLanded(shotId_);
        }
        return 0;
    }
    return BattleClock::GameNow() > impactTime_ ? 1 : 0;
}

int MortarProjectile::GetLiveCount(int shotId)
{
    const int slot = FindShotId(shotId);
    return slot >= 0 ? LiveTable()[slot].count : 0;
}

int MortarProjectile::GetLiveIdCount()
{
    return LiveTable().Count();
}

// TOWER_DAMPER: no gun fire of its own. Every few seconds it launches a
// rocket (DamperRocket.h) that places the DAMPER field on the squad, or on
// an active DECOY ability near the tower, which draws the rocket away. One
// rocket flies at a time, and none while a field is in effect or ended
// less than "NextDamperDelay" seconds ago; the towers try again every 0.2 s.

#include "game/gameplay/Tower.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/DamperRocket.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/math/RandomGenerator.h"
#include "scene/mesh/MeshEntity.h"

namespace {

constexpr float kRetrySeconds = 0.2f;

float HorizontalDistance2(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

}  // namespace

void Tower::UpdateDamper()
{
    if (!(localClock_ > nextShotTime_))
        return;
    BattleSquad* squad = GetBattleSquad();
    const MeshEntity* entity = entity_.Get();
    if (!squad || squad->GetUnitCount() == 0 || !entity || !gUnitFactory)
        return;
    float delay = kRetrySeconds;
    const float fieldDelay = gTowersConfig ? gTowersConfig->GetDamperConfig().nextDamperDelay : 0.0f;
    const bool rocketAlive = gUnitFactory->GetLiveShotCount(SHOTLIST_DAMPER_ROCKETS) > 0;
    const bool fieldRecent =
        !(BattleClock::Seconds(BattleClock::GameplayNow() - Ability::GetLastDamperUpdateTime()) > fieldDelay);
    if (!rocketAlive && !fieldRecent) {
        const Vector position = entity->GetGlobalPosition();
        const SkillParams* decoyParams = gUnitsConfig ? gUnitsConfig->GetAbilityEntryParams(ABILITY_DECOY) : nullptr;
        const float decoyRange = decoyParams ? decoyParams->GetRange(0) : 0.0f;
        const Ability* decoy = nullptr;
        for (int i = 0; i < gAbilities.GetCount() && !decoy; ++i) {
            const Ability* ability = gAbilities.Get(i);
            if (ability->GetKind() == ABILITY_DECOY &&
                HorizontalDistance2(ability->GetPosition(), position) < decoyRange * decoyRange)
                decoy = ability;
        }
        // The profile's achievement for a rocket drawn to a decoy is not
        // reached from the battle yet.
        Vector target;
        if (decoy)
            target = decoy->GetPosition();
        else if (HorizontalDistance2(squad->GetPosition(), position) < range_ * range_)
            target = squad->GetPosition();
        else
            return;  // tried again next step
        gUnitFactory->AddShot(SHOTLIST_DAMPER_ROCKETS, new DamperRocket(position, target, this, decoy != nullptr));
        delay = shotInterval_ + 0.15f * gRandomGenerator.DrawFloat();
    }
    nextShotTime_ = localClock_ + BattleClock::Ticks(delay);
}

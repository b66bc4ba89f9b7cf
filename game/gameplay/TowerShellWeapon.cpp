// TOWER_A's shell: at the shot's start everything around the aim point
// takes the area damage at once - the full "AreaDamage" at the centre,
// falling linearly to "AreaDamageEndFactor" x "AreaDamage" at
// "AreaDamageRadius", measured to each victim's aim point (all three axes);
// a victim exactly at the radius takes nothing. The muzzle flash and the
// impact are visuals only: the shell lands without them. While it waits
// for the next shot the gun follows the (disturbed) aim point once.

#include "game/gameplay/Tower.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"

#include "core/containers/ScratchArray.h"
#include "core/math/BoundingBox4.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// One entity an area hit reaches, with what orders the hits.
struct AreaVictim {
    SafePointer<GameEntity> entity;
    float distance = 0.0f;
    const char* name = "";
};

// Nearest first, then by name.
bool ComesBefore(const AreaVictim& a, const AreaVictim& b)
{
    return a.distance != b.distance ? a.distance < b.distance : std::strcmp(a.name, b.name) < 0;
}

}  // namespace

void Tower::FireShell()
{
    MeshEntity* entity = entity_.Get();
    if (gTowersConfig)
        BattleEffects::PlaySound(gTowersConfig->GetEntryParams(int(type_))->shotSoundEntryName, entity);
    if (!shotEffect_.Get() && entity)
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotEffectName_, entity)) {
            effect->SetGlobalLocationMatrix(GetGunMatrix());
            shotEffect_.Set(nullptr);  // it plays out by itself
        }
    if (!hitEffect_.Get())
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotHitEffectName_))
            effect->SetGlobalPosition(aimPoint_);
    DealAreaDamage(areaDamageRadius_, aimPoint_);
}

void Tower::UpdateShellShot()
{
    if (!shotDisturbed_) {
        GameEntity* target = primaryTarget_.Get();
        if (target && target->IsInSmoke())
            UpdateAimDisturbanceAfterShot();
        if (ProceduralTargetingAnimation* gun = mainGun_.Get())
            gun->SetTargetPoint(aimPoint_, true);
        shotDisturbed_ = true;
    }
    if (localClock_ >= nextShotTime_)
        subState_ = TOWERSUB_FIRING;
}

void Tower::DealAreaDamage(float radius, const Vector& center)
{
    if (!gUnitFactory || !(radius > 0.0f))
        return;
    const Vector reach(radius, radius, radius, 0.0f);
    ScratchArray<GameEntity*> foundScratch;
    DynArray<GameEntity*>& found = *foundScratch;
    gUnitFactory->QueryEntitiesInBox(BoundingBox4(center - reach, center + reach), found,
                                     GAMEENTITY_UNIT | GAMEENTITY_DECOY_TARGET);
    // Victims are looked up again before each hit: one destroyed leaves the
    // scene at once. They are hit nearest first (then by name): the grid's
    // order follows the drawn bounds, which the logic must not depend on.
    ScratchArray<AreaVictim> victimsScratch;
    DynArray<AreaVictim>& victims = *victimsScratch;
    for (GameEntity* candidate : found) {
        Vector v = candidate->GetAimPoint() - center;
        v.w = 0.0f;
        const float d2 = v.Length2();
        if (d2 < radius * radius) {
            AreaVictim& victim = victims.AddDefault();
            victim.entity.Set(candidate);
            victim.distance = std::sqrt(d2);
            victim.name = candidate->GetLogName();
        }
    }
    // A stable insertion sort: equal victims keep the grid's order, and a
    // handful of victims needs no buffer.
    for (int i = 1; i < victims.Count(); ++i)
        for (int j = i; j > 0 && ComesBefore(victims[j], victims[j - 1]); --j)
            std::swap(victims[j], victims[j - 1]);
    const float full = areaDamage_;
    const float fallOff = areaDamageRadius_ > 0.0f ? (1.0f - areaDamageEndFactor_) / areaDamageRadius_ : 0.0f;
    const bool trace = primaryTarget_.Get() != nullptr;
    for (const AreaVictim& victim : victims)
        if (GameEntity* entity = victim.entity.Get())
            HitEntity(entity, -(1.0f - victim.distance * fallOff) * full, trace);
}

/*
 * Steps a missile through start, flight and hit, and recycles the storage of deleted missiles. The
 * shooter's kind and damage are copied at construction, while shooter and target themselves are
 * held weakly and asked for again when needed. The flight line is laid at the first step, and
 * arrival and hit fall in separate steps. A missing effect holds up neither the flight nor the
 * damage.
 */
#include "game/gameplay/Projectile.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/Memory.h"
#include "core/base/ParkedBlocks.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"

namespace {

constexpr float kArrival = 1.0f;

// The landed missiles' storage (application thread, like the missiles).
ParkedBlocks gParkedProjectiles;

const UnitsConfigEntryParams& EntryOf(int kind)
{
    return gUnitsConfig ? *gUnitsConfig->GetEntryParams(kind) : UnitsConfig::GetDefaultEntryParams();
}

// The muzzle: the shooter's gun part, else its entity's position.
Vector MuzzleOf(const GameEntity* shooter)
{
    MeshEntity* entity = shooter->GetMeshEntity();
    if (!entity)
        return Vector(0, 0, 0, 1);
    Vector muzzle = shooter->GetGunNode() >= 0 ? entity->GetGlobalHierarchyPositionVector(shooter->GetGunNode())
                                               : entity->GetGlobalPosition();
    muzzle.w = 1.0f;
    return muzzle;
}

}  // namespace

void* Projectile::operator new(size_t bytes)
{
    // Parked blocks all have this one size; another size, as a larger derived class would ask for,
    // goes to the allocator.
    if (bytes == sizeof(Projectile))
        if (void* block = gParkedProjectiles.Take(bytes))
            return block;
    return MemoryAllocate(bytes);
}

void Projectile::operator delete(void* block, size_t bytes)
{
    if (!block)
        return;
    // With 256 blocks already parked, a further one is freed.
    if (bytes == sizeof(Projectile) && gParkedProjectiles.GetCount() < kParkedCapacity) {
        gParkedProjectiles.Park(block, bytes);
        return;
    }
    MemoryFree(block);
}

Projectile::Projectile(GameEntity* shooter, GameEntity* target)
{
    shooter_.Set(shooter);
    target_.Set(target);
    if (shooter) {
        shooterType_ = int(shooter->GetType());
        damage_ = shooter->GetDamageValue();
    }
    // Without a shooter this is the entry of kind 0.
    speed_ = EntryOf(shooterType_).missileSpeed;
    if (target)
        aimPoint_ = target->GetAimPoint();
    impactPoint_ = aimPoint_;
}

Projectile::~Projectile()
{
    if (SFXEntity* effect = flightEffect_.Get())
        effect->BreakLoop(nullptr);
    if (SFXEntity* effect = hitEffect_.Get())
        effect->BreakLoop(nullptr);
}

void Projectile::CreateFlightEffect()
{
    // Update calls this at each flying step, so an effect that could not be made at the start is
    // tried again.
    if (flightEffect_.Get())
        return;
    if (SFXEntity* effect = BattleEffects::CreateEffect(flightEffectName_)) {
        flightEffect_.Set(effect);
        Matrix location;
        location.LoadInverseLookAtLH(position_, aimPoint_, Vector(0, 1, 0, 0));
        effect->SetGlobalLocationMatrix(location);
    }
}

int Projectile::Update()
{
    switch (state_) {
    case 0: {
        GameEntity* shooter = shooter_.Get();
        if (!shooter)
            return 1;
        // The boost at this moment gives the look of the whole flight.
        const UnitsConfigEntryParams& entry = EntryOf(shooterType_);
        const auto* unit = dynamic_cast<const Unit*>(shooter);
        flightEffectName_ =
            unit && unit->IsBoosted() ? entry.boostMissileFlyEffectTemplName : entry.missileFlyEffectTemplName;
        position_ = MuzzleOf(shooter);
        CreateFlightEffect();
        Vector line = aimPoint_ - position_;
        line.w = 0.0f;
        remaining_ = line.Length();
        // Muzzle and aim point may coincide; the fixed direction then avoids a division by zero.
        direction_ = remaining_ > 0.0f ? line * (1.0f / remaining_) : Vector(0, 0, 1, 0);
        state_ = 1;
        return 0;
    }
    case 1: {
        // The missile flies whether its trail could be made or not.
        CreateFlightEffect();
        // Without a positive speed the step is the whole remaining way, so the missile arrives at
        // once.
        const float step = speed_ > 0.0f ? speed_ * BattleClock::GameplayStep() : remaining_;
        remaining_ -= step;
        position_ += direction_ * step;
        if (SFXEntity* effect = flightEffect_.Get())
            effect->SetGlobalPosition(position_);
        if (remaining_ < kArrival) {
            // With 10 left and a step of 15, remaining_ is -5. If the target is gone it becomes
            // 145 and the impact point moves 150 along the line; the flag lets the second arrival
            // land.
            if (!target_.Get() && !overshot_) {
                remaining_ += kOvershoot;
                impactPoint_ += direction_ * kOvershoot;
                overshot_ = true;
                return 0;
            }
            BattleEffects::BreakAndRelease(flightEffect_);
            state_ = 2;
        }
        return 0;
    }
    case 2: {
        if (!hitEffect_.Get())
            if (SFXEntity* effect = BattleEffects::CreateEffect(EntryOf(shooterType_).missileExplEffectTemplName)) {
                hitEffect_.Set(effect);
                // The sound comes from the SOLDIERS entry whatever the shooter's kind, and is
                // skipped when the effect could not be made.
                BattleEffects::PlaySound(EntryOf(UNIT_SOLDIERS).missileExplSoundEntryName, effect);
            }
        GameEntity* target = target_.Get();
        GameEntity* shooter = shooter_.Get();
        if (target && shooter) {
            static const DamageCell kNeutral;
            const DamageCell& cell = gDamageConfig ? gDamageConfig->GetDamageCell(shooter, target) : kNeutral;
            const float amount = damage_ * cell.damageFactor;
            if (gGameSession && gGameSession->IsUnitsAttackTraced())
                GameEntity::TraceDamage(shooter, target, -amount);
            GameEntity::LogHit(shooter, target, amount);
            // Damage 20 with a factor of 1.5 is passed on as -30.
            target->ChangeHP(-amount, 1.0f, 0.0f, true, true, shooter, false, true);
        }
        // The target is asked for again, since the damage above may have removed it.
        if (SFXEntity* effect = hitEffect_.Get())
            effect->SetGlobalPosition(target_.Get() ? aimPoint_ : impactPoint_);
        // Let go before the missile is deleted, or the destructor would break the loop of the
        // effect just started.
        hitEffect_.Set(nullptr);
        return 1;
    }
    default: return 0;
    }
}

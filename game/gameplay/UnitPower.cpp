// The power bars of the SUPPLY unit and the TANK_A_BIG: both fill with the
// supply blocks the squad collects (its supply counter). A full SUPPLY bar
// makes an ability drop of the unit's kind, which the unit carries above
// itself until the player takes it; then the bar starts again (blocks
// collected meanwhile are lost for it). A full TANK_A_BIG bar charges the
// special shot, which the player fires by tapping the tank
// (UnitFactory::TapUnitNear), or which goes off at once when the kind's
// "RageActivateAbilityAfterLoad" is set. The rage shot hits its target
// when the gun points within the 0.95 cone of it, else it flies straight
// ahead for the full range, and damages the towers around its end. Its
// effects are visuals only: the shot and its damage do not depend on them.

#include "game/gameplay/Unit.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/CheckpointIO.h"
#include "game/gameplay/Drop.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/TowerWeaponGeometry.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "core/math/BoundingBox4.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <cmath>
#include <strings.h>

using TowerWeaponGeometry::Unit3;

namespace {

// The supply kinds in their order, by the hero names of their abilities.
constexpr const char* kSupplyHeroes[SUPPLY_KIND_COUNT] = {"BOOST_HERO", "HEAL_HERO", "SMOKE_HERO", "DECOY_HERO",
                                                          "AIRSTRIKE_HERO"};
// The tank's charge effects (the game's effect list, entries 10 to 13).
constexpr const char* kAimLineEffect = "iPHONE/EFEKTY/Units/TANK/Rage_Aim_Line_01";
constexpr const char* kChargeEffect = "iPHONE/EFEKTY/Units/TANK/Rage_Charge_01";
constexpr const char* kShotRayEffect = "iPHONE/EFEKTY/Units/TANK/Rage_Shot_Ray_01";
constexpr const char* kChargeRootEffect = "iPHONE/EFEKTY/Units/TANK/Rage_Charge_Root_01";
// A cosine limit: 0.95 is a horizontal angle of about 18 degrees to either side of the gun. Both
// the aim line and the shot compare against it with a strict greater-than, so what the player sees
// marked is what the shot can hit.
constexpr float kRageCone = 0.95f;
constexpr float kCarryHeight = 5.0f;
// Seconds between the bar filling and the step that acts on it. The supply unit waits 1.6 s before
// its drop appears. The tank's value is negative, so its wait is already over when it is set and
// it charges in the same UpdatePower call.
constexpr double kSupplyRest = 1.6;
constexpr double kTankRest = -0.1;
constexpr double kSupplySoundGap = 0.3;

// The gameplay time of the last "SupplyAbilityCreated" of any unit.
int64_t gLastSupplySoundTime = 0;

// Without a loaded config this returns default-constructed parameters, so callers can use the
// reference without a check. Rage() works the same way.
const SupplyParams& Supply()
{
    static const SupplyParams kNone;
    return gUnitsConfig ? gUnitsConfig->GetSupplyParams() : kNone;
}

const RageParams& Rage()
{
    static const RageParams kNone;
    return gUnitsConfig ? gUnitsConfig->GetRageParams() : kNone;
}

// The cosine of the angle between a and b seen from above: 1 straight ahead, 0 sideways, -1
// behind. Both are copies, so flattening them leaves the caller's vectors alone. For a gun along
// (0,0,1) and a target at (3,5,4) the result is 4/5 = 0.8, outside the rage cone.
float HorizontalAlignment(Vector a, Vector b)
{
    a.y = 0.0f;
    b.y = 0.0f;
    return Unit3(a).Dot3(Unit3(b));
}

// The supply kind (0-4) of an ability kind; SUPPLY_KIND_COUNT for none.
uint32_t SupplyKindOf(uint32_t abilityKind)
{
    for (uint32_t i = 0; i < SUPPLY_KIND_COUNT; ++i)
        if (uint32_t(UnitFactory::GetHeroAbilityKind(kSupplyHeroes[i])) == abilityKind)
            return i;
    return SUPPLY_KIND_COUNT;
}

}  // namespace

// The choice is not stored: it is worked out from the ability kind each time, and is
// SUPPLY_KIND_COUNT while the unit has no supply kind.
uint32_t Unit::GetSupplyChoice() const
{
    return SupplyKindOf(spawnAbilityType_);
}

Drop* Unit::GetCarriedDrop() const
{
    return carriedDrop_.Get();
}

// Counts the squad's supply units that have this kind, leaving out the unit itself so that its own
// kind never blocks its choice. Without a squad the count is 0.
int Unit::CountOtherSupplyCarriers(uint32_t abilityKind) const
{
    const BattleSquad* squad = GetBattleSquad();
    int count = 0;
    for (int i = 0; squad && i < squad->GetUnitCount(); ++i) {
        const auto* unit = dynamic_cast<const Unit*>(squad->GetUnit(i));
        if (unit && unit != this && unit->GetType() == UNIT_SUPPLY && unit->spawnAbilityType_ == abilityKind)
            ++count;
    }
    return count;
}

// Sets the kind of drop and the blocks a full bar needs. A valid choice always wins. Without one,
// a kind is picked only at level 0 and only if the unit has none yet, so later upgrades keep the
// kind and change just the limit. Levels come in from 0 but the tables are read from 1, hence the
// level + 1.
void Unit::SetSupplyAbility(uint32_t level, uint32_t choice)
{
    if (choice < SUPPLY_KIND_COUNT) {
        spawnAbilityType_ = uint32_t(UnitFactory::GetHeroAbilityKind(kSupplyHeroes[choice]));
    } else if (level == 0 && spawnAbilityType_ == ABILITY_NONE) {
        // From the configured first kind on, the first one fewer than two
        // other supply units carry; past the last, BOOST. A first kind that
        // names no supply kind starts the walk at the first.
        uint32_t start = 0;
        for (uint32_t i = 0; i < SUPPLY_KIND_COUNT; ++i)
            if (strcasecmp(Supply().level1Ability.c_str(), kSupplyHeroes[i]) == 0)
                start = i;
        // Stays in force when each kind from the start on already has two other carriers. The walk
        // does not wrap round to the kinds before the start.
        uint32_t kind = ABILITY_BOOST;
        for (uint32_t i = start; i < SUPPLY_KIND_COUNT; ++i) {
            const uint32_t candidate = uint32_t(UnitFactory::GetHeroAbilityKind(kSupplyHeroes[i]));
            if (CountOtherSupplyCarriers(candidate) < 2) {
                kind = candidate;
                break;
            }
        }
        spawnAbilityType_ = kind;
    }
    // A kind that is none of the supply kinds keeps its limit: it makes no drops.
    const uint32_t supplyKind = GetSupplyChoice();
    if (supplyKind < SUPPLY_KIND_COUNT)
        maxPowerValue_ = Supply().GetEntry(int(supplyKind)).GetLevel(int(level) + 1).blocksCount;
}

void Unit::InitRage(uint32_t level)
{
    const RageParamsEntry& entry = Rage().GetLevel(int(level) + 1);
    const uint32_t blocks = entry.rageBlocksCount;
    // Keeps the filled share of the bar when the limit changes, rounded up: 3 of 10 blocks become
    // 5 of 15 (4.5 rounded). It must run before maxPowerValue_ is overwritten, as it divides by
    // the old limit; an old limit of 0 gives an empty bar.
    currentPowerValue_ =
        maxPowerValue_ > 0 ? uint32_t(std::ceil(float(blocks) * float(currentPowerValue_) / float(maxPowerValue_))) : 0;
    maxPowerValue_ = blocks;
    rageShotMainDamage_ = entry.rageShotMainDamage;
    rageShotAreaDamage_ = entry.rageShotAreaDamage;
    rageShotAreaRadius_ = entry.rageShotAreaRadius;
}

// One step of the power bar: release a drop that is gone, add new blocks, act on a full bar, move
// the carried drop, then bring the effects in line. The effects come last so that they see the
// charge state this call has just set.
void Unit::UpdatePower()
{
    const int64_t now = BattleClock::GameplayNow();
    // During the rest after a full bar the whole update is skipped, the effects included.
    if (!(now > powerWaitTime_))
        return;
    MeshEntity* entity = entity_.Get();
    const BattleSquad* squad = GetBattleSquad();
    // The squad's counter is a running total, so the gain is its difference from the last value
    // seen. Without a squad the two are equal and nothing is gained.
    const uint32_t collected = squad ? squad->GetSupplyCounter() : lastSupplyPowerValue_;

    // A carried drop that the player took (or that vanished) empties the bar.
    if (carryingDrop_) {
        // The flag is kept apart from the pointer on purpose: a set flag with an empty pointer is
        // how a vanished drop is noticed.
        Drop* drop = carriedDrop_.Get();
        if (!drop || (drop->GetState() != DROPSTATE_DELIVERING && drop->GetState() != DROPSTATE_LANDED)) {
            carriedDrop_.Set(nullptr);
            carryingDrop_ = false;
            currentPowerValue_ = 0;
        }
    }

    if (currentPowerValue_ < maxPowerValue_ && collected > lastSupplyPowerValue_) {
        if (!carryingDrop_) {
            // The sum may pass the limit, for example 8 of 10 plus 4 blocks gives 12. That is why
            // the tests for a full bar use >= and not equality.
            currentPowerValue_ += collected - lastSupplyPowerValue_;
            BattleEffects::CreateEffect(Supply().loadSfx, entity);
            gBattleEventLog.Record("supply %s power=%u/%u", GetLogName(), currentPowerValue_, maxPowerValue_);
            if (currentPowerValue_ < maxPowerValue_) {
                if (type_ == UNIT_TANK_A_BIG)
                    BattleEffects::PlaySound("tank-load_supply", entity);
            } else {
                powerWaitTime_ = now + BattleClock::Ticks(type_ == UNIT_SUPPLY ? kSupplyRest : kTankRest);
                BattleEffects::CreateEffect(Supply().createDropSfx, entity);
                BattleEffects::PlaySound("tank-charged_full", entity);
            }
        }
        lastSupplyPowerValue_ = collected;
    }

    // charged_ keeps a tank that holds its charge from charging again on each update, and
    // carryingDrop_ does the same for a supply unit with its drop.
    if (currentPowerValue_ >= maxPowerValue_ && !carryingDrop_ && !charged_ && now > powerWaitTime_) {
        if (type_ == UNIT_TANK_A_BIG) {
            if (rageActivateAbilityAfterLoad_) {
                // FireRageShot does nothing unless charged_ is set, so it has to be set first; the
                // shot clears it again.
                charged_ = true;
                FireRageShot();
                currentPowerValue_ = 0;
            } else {
                if (entity)
                    entity->StartAnimation("root", "OPEN", nullptr);
                if (!chargeLoopSound_)
                    chargeLoopSound_ = BattleEffects::PlaySound("tank-charged_loop", entity, 3);
                if (entity) {
                    Matrix offset;
                    offset.LoadTranslation(0.0f, 0.0f, -3.0f);
                    if (SFXEntity* effect = BattleEffects::CreateEffect(kChargeEffect, entity)) {
                        entity->MountEntityToSubobject(gunNode_, effect, offset, 0);
                        // The effect must outlast its own end, because the charge may be held for
                        // any time. FireRageShot deletes it, and the root effect below,
                        // explicitly.
                        effect->SetDeleteAtStop(false);
                        chargeEffect_.Set(effect);
                    }
                    offset.LoadTranslation(0.0f, 0.0f, 1.0f);
                    if (SFXEntity* effect = BattleEffects::CreateEffect(kChargeRootEffect, entity)) {
                        entity->MountEntityToSubobject("ROOT", effect, offset, 0);
                        effect->SetDeleteAtStop(false);
                        // Mounted hidden: UpdateAimLine shows it as the fire button once a target
                        // is inside the cone.
                        effect->Hide(true);
                        chargeRootEffect_.Set(effect);
                    }
                }
                chargeRootShown_ = false;
                charged_ = true;
                gBattleEventLog.Record("rage %s charged", GetLogName());
            }
        } else if (type_ == UNIT_SUPPLY && spawnAbilityType_ != ABILITY_NONE && gUnitFactory && entity) {
            // If no drop can be made, the flag stays clear and the bar stays full, so the next
            // update tries again.
            if (Drop* drop = gUnitFactory->CreateUnitDrop(int(spawnAbilityType_), entity->GetGlobalPosition(), this)) {
                carriedDrop_.Set(drop);
                carryingDrop_ = true;
                gBattleEventLog.Record("supply %s drop type=%u", GetLogName(), spawnAbilityType_);
                if (BattleHost* host = GetBattleHost())
                    host->OnAchievementEvent(ACHIEVEMENT_EVENT_SUPPLY_DROP, type_, 0);
                // The time is shared by all units, so several supply units filling up within 0.3 s
                // give one sound, not a chorus.
                if (now - gLastSupplySoundTime > BattleClock::Ticks(kSupplySoundGap)) {
                    BattleEffects::PlaySound("SupplyAbilityCreated", entity);
                    gLastSupplySoundTime = now;
                }
            }
        }
        // Catches up with the counter once the full bar has been acted on. If it filled at 20 and
        // the counter reached 24 during the rest, those 4 blocks do not count towards the next
        // bar.
        lastSupplyPowerValue_ = squad ? squad->GetSupplyCounter() : lastSupplyPowerValue_;
    }

    if (Drop* drop = carryingDrop_ ? carriedDrop_.Get() : nullptr) {
        if (entity) {
            Matrix location = entity->GetGlobalLocationMatrix();
            // Raised along the world's Y axis, not the unit's own up axis, so the drop stays
            // straight above a unit that is tilted on a slope.
            location.v[3].y += kCarryHeight;
            if (type_ == UNIT_TANK_A_BIG)
                if (const ProceduralTargetingAnimation* gun = mainGun_.Get()) {
                    Matrix turn;
                    turn.LoadYRotation(-gun->GetRotationVector().y);
                    location.Mul(turn);
                }
            drop->SetLocation(location);
        }
    }
    UpdatePowerEffects();
}

// Brings the effects in line with charged_. Each one is created only while its pointer is empty,
// so calling this on every update does not stack them up.
void Unit::UpdatePowerEffects()
{
    MeshEntity* entity = entity_.Get();
    if (!charged_) {
        BattleEffects::BreakAndRelease(aimLineEffect_);
        // A supply unit does not fire, so its muzzleEffect_ slot holds the idle effect instead.
        if (type_ == UNIT_SUPPLY && !muzzleEffect_.Get() && entity)
            muzzleEffect_.Set(BattleEffects::CreateEffect(Supply().idleSfx, entity));
        return;
    }
    BattleEffects::BreakAndRelease(muzzleEffect_);
    if (!aimLineEffect_.Get() && entity)
        if (SFXEntity* effect = BattleEffects::CreateEffect(kAimLineEffect, entity)) {
            // Its X axis runs along the gun for the range.
            const Matrix line(Vector(0, 0, range_, 0), Vector(0, 0.25f, 0, 0), Vector(1, 0, 0, 0),
                              Vector(0, 1.5f, -2.0f, 1));
            entity->MountEntityToSubobject(gunNode_, effect, line, 0);
            effect->Hide(true);
            aimLineEffect_.Set(effect);
            aimLineShown_ = false;
        }
}

// Shows the aim line and the button while the target is inside the cone. It only shows, stretches
// and hides effects made elsewhere, and copes with either one being absent.
void Unit::UpdateAimLine()
{
    GameEntity* target = primaryTarget_.Get();
    const Matrix gun = GetGunMatrix();
    const int64_t now = BattleClock::GameNow();
    SFXEntity* line = aimLineEffect_.Get();
    SFXEntity* button = chargeRootEffect_.Get();
    if (target && HorizontalAlignment(gun.v[2], aimPoint_ - gun.v[3]) > kRageCone) {
        if (line) {
            Vector d = aimPoint_ - gun.v[3];
            d.w = 0.0f;
            // The line covers nine tenths of the distance to the aim point: 36 units for a target
            // 40 away. The other axes and the offset match those it was mounted with.
            const Matrix stretched(Vector(0, 0, 0.9f * d.Length(), 0), Vector(0, 0.25f, 0, 0), Vector(1, 0, 0, 0),
                                   Vector(0, 1.5f, -2.0f, 1));
            if (MeshEntity* entity = entity_.Get())
                entity->SetMountedEntityOffset(line, stretched);
            line->Show(true);
            aimLineShown_ = true;
        }
        if (button && !chargeRootShown_ && now > buttonShowTime_) {
            button->Show(true);
            chargeRootShown_ = true;
            // Sets both limits one second ahead, which stops flicker at the edge of the cone. A
            // button shown at 10.0 s stays until after 11.0 s even if the target leaves at 10.4 s,
            // and cannot be shown anew before then.
            buttonHideTime_ = buttonShowTime_ = now + BattleClock::Ticks(1.0);
            BattleEffects::PlaySound("tank-button-show", entity_.Get());
        }
        return;
    }
    if (line && aimLineShown_) {
        line->Hide(true);
        aimLineShown_ = false;
    }
    if (button && now > buttonHideTime_) {
        button->Hide(true);
        chargeRootShown_ = false;
        buttonHideTime_ = 0;
    }
}

// Spends the charge, clears the charge effects, then deals the main hit and the area damage. A
// call without a charge does nothing, so a repeated tap is harmless.
void Unit::FireRageShot()
{
    if (type_ != UNIT_TANK_A_BIG || !charged_)
        return;
    charged_ = false;
    currentPowerValue_ = 0;
    MeshEntity* entity = entity_.Get();
    if (entity)
        entity->StartAnimation("root", "CLOSE", nullptr);
    for (SafePointer<SFXEntity>* held : {&chargeEffect_, &chargeRootEffect_}) {
        if (SFXEntity* effect = held->Get()) {
            effect->BreakLoop(nullptr);
            effect->DeleteMe();
        }
        held->Set(nullptr);
    }
    chargeRootShown_ = false;
    BattleEffects::StopSound(chargeLoopSound_, 0.0f);
    BattleEffects::PlaySound("tank-fire_special", entity);

    // The hit point: the target within the cone, else straight ahead.
    const Matrix gun = GetGunMatrix();
    const Vector muzzle = gun.v[3];
    GameEntity* target = primaryTarget_.Get();
    const Entity* targetEntity = target ? target->GetEntity() : nullptr;
    Vector hitPoint;
    float length = range_;
    // Remembers who took the main hit, to leave it out of the area damage. It is a SafePointer
    // because the hit itself may destroy the target.
    SafePointer<GameEntity> mainTarget;
    if (targetEntity && HorizontalAlignment(gun.v[2], aimPoint_ - muzzle) > kRageCone) {
        // The cone is tested against the aim point, but the shot lands at the entity's own
        // position, which is also the centre of the area damage.
        hitPoint = targetEntity->GetGlobalPosition();
        Vector d = hitPoint - muzzle;
        d.w = 0.0f;
        length = d.Length();
        mainTarget.Set(target);
        gBattleEventLog.Record("rage %s shot %s", GetLogName(), target->GetLogName());
        LogHit(this, target, rageShotMainDamage_);
        target->ChangeHP(-rageShotMainDamage_, 1.0f, 0.0f, true, true, this, false, true);
    } else {
        hitPoint = muzzle + Unit3(gun.v[2]) * range_;
        gBattleEventLog.Record("rage %s shot ahead at=%s", GetLogName(),
                               BattleEventLog::FormatPosition(hitPoint).c_str());
    }
    hitPoint.w = 1.0f;

    Matrix at;
    at.LoadTranslation(hitPoint);
    BattleEffects::CreateEffect(Rage().rageShotHitSfx, nullptr, at);
    if (entity)
        if (SFXEntity* ray = BattleEffects::CreateEffect(kShotRayEffect, entity)) {
            Matrix scale;
            // Stretches the ray along the gun by the share of the range it covers: 30 of 60 gives
            // 0.5, a shot straight ahead gives 1. A range of 0 would divide by zero, so it keeps
            // the scale at 1.
            scale.LoadScale3(Vector(1.0f, 1.0f, range_ > 0.0f ? length / range_ : 1.0f, 1.0f));
            entity->MountEntityToSubobject(gunNode_, ray, scale, 0);
        }

    // The towers around the hit point, but the main target.
    if (gUnitFactory && rageShotAreaRadius_ > 0.0f) {
        const float radius = rageShotAreaRadius_;
        const Vector reach(radius, radius, radius, 0.0f);
        DynArray<GameEntity*> found;
        gUnitFactory->QueryEntitiesInBox(BoundingBox4(hitPoint - reach, hitPoint + reach), found, GAMEENTITY_TOWER);
        // The victims are gathered before any is damaged, as SafePointers, so that a tower that
        // disappears through an earlier hit is skipped and not used after its end.
        DynArray<SafePointer<GameEntity>> victims;
        for (GameEntity* tower : found) {
            Vector d = tower->GetAimPoint() - hitPoint;
            d.w = 0.0f;
            // The box query is only a coarse filter; this keeps the sphere. With a radius of 10, a
            // tower offset by (8,0,8) is in the box but has a squared distance of 128, over 100,
            // and is spared.
            if (tower != mainTarget.Get() && d.Length2() < radius * radius)
                victims.Add(SafePointer<GameEntity>(tower));
        }
        for (SafePointer<GameEntity>& victim : victims)
            if (GameEntity* tower = victim.Get()) {
                LogHit(this, tower, rageShotAreaDamage_);
                tower->ChangeHP(-rageShotAreaDamage_, 1.0f, 0.0f, true, true, nullptr, false, true);
            }
    }
    StartExplosionQuake();
    if (BattleHost* host = GetBattleHost())
        host->OnAchievementEvent(ACHIEVEMENT_EVENT_SPECIAL_SHOT, type_, 0);
}

// --- checkpoint ---------------------------------------------------------------------------------------------

bool Unit::SaveState(FileWriter& out) const
{
    // Other kinds write nothing. The tank writes the drop's index, the supply unit the index and
    // then its ability kind; RestoreState must read the same values in the same order.
    if (type_ != UNIT_TANK_A_BIG && type_ != UNIT_SUPPLY)
        return true;
    // A pointer would mean nothing after loading, so the drop is saved by its index in the
    // factory, with -1 for none.
    const int32_t index = gUnitFactory && carryingDrop_ ? gUnitFactory->FindDropIndex(carriedDrop_.Get()) : -1;
    if (!out.WriteValue(index))
        return false;
    return type_ != UNIT_SUPPLY || out.WriteValue(spawnAbilityType_);
}

bool Unit::RestoreState(FileReader& in)
{
    if (type_ != UNIT_TANK_A_BIG && type_ != UNIT_SUPPLY)
        return true;
    int32_t index = -1;
    if (!in.ReadValue(index)) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Unit: the checkpoint of %s is cut short", GetLogName());
        return false;
    }
    // The index is looked up at once, so the factory's drops must be restored before the units
    // that carry them.
    Drop* drop = gUnitFactory ? gUnitFactory->GetDrop(index) : nullptr;
    carriedDrop_.Set(drop);
    carryingDrop_ = drop != nullptr;
    if (drop && type_ == UNIT_TANK_A_BIG)
        drop->SetSource(this);
    if (type_ != UNIT_SUPPLY)
        return true;
    uint32_t kind = ABILITY_NONE;
    if (!in.ReadValue(kind)) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Unit: the checkpoint of %s is cut short", GetLogName());
        return false;
    }
    // Only no kind at all or one of the supply kinds is accepted. spawnAbilityType_ is written
    // after this check, so a bad value leaves it unchanged, though the carried drop has been set
    // by then.
    if (kind != ABILITY_NONE && SupplyKindOf(kind) == SUPPLY_KIND_COUNT) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Unit: the checkpoint of %s names no supply kind (%u)", GetLogName(),
                             kind);
        return false;
    }
    spawnAbilityType_ = kind;
    return true;
}

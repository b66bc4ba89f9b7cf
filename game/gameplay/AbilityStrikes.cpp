// The strikes: AIRSTRIKE, the player's bombing run on the towers, and
// ARTILLERY / ARTILLERY2, the enemy barrages that also hit the squad. After
// a delay (the run, the countdown) they pick the targets inside the radius
// and hit them one by one, an explosion every "ExplosionsTimeInterval"
// seconds, filling up with explosions at random points when there are
// fewer targets than "MinExplosionsNumber". The damage never depends on an
// effect: without an explosion template every target is still resolved
// exactly once, and the explosion follows its target's entity.

#include "game/gameplay/Ability.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/DamageConfigRecords.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "core/math/BoundingBox4.h"
#include "core/math/RandomGenerator.h"
#include "scene/Entity.h"
#include "scene/kinds/SFXEntity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;

// Null when no units configuration is loaded. Each caller tests for this and then uses zero
// damage, a zero interval or no shake.
const AbilityParams* Values()
{
    return gUnitsConfig ? &gUnitsConfig->GetAbilityParams() : nullptr;
}

// Every kind other than ABILITY_ARTILLERY gets the second list, so only the two artillery kinds
// should ask. Null without a units configuration.
const ArtilleryDamageList* ArtilleryList(int kind)
{
    if (!gUnitsConfig)
        return nullptr;
    return kind == ABILITY_ARTILLERY ? &gUnitsConfig->GetArtilleryDamageList()
                                     : &gUnitsConfig->GetArtillery2DamageList();
}

// The airstrike's damage to a target of that armour ("TOWER_STR_SOLID" ...); 0 when none.
float AirstrikeDamage(const AbilityParams& values, const char* armour)
{
    // The column names and the factors are parallel arrays, so the index of the matching name is
    // the index of its damage value.
    for (int i = 0; i < UnitsDamageEntryParams::kColumnCount; ++i)
        if (std::strcmp(UnitsDamageEntryParams::kColumnNames[i], armour) == 0)
            return values.airstrikeDamage.factors[i];
    return 0.0f;
}

// The comparison is strict: a time equal to now has not passed yet. Even with an interval of zero,
// two explosions therefore never fall on the same clock value.
bool Passed(int64_t time)
{
    return BattleClock::GameplayNow() > time;
}

}  // namespace

std::string FormatArtilleryCountdown(float seconds)
{
    // Fractions are cut off, not rounded, and zero or negative time shows as 00:00. For example
    // 75.9 seconds gives total 75, m 1 and s 15, so "01:15".
    const int total = seconds > 0.0f ? int(seconds) : 0;
    const int m = total / 60;
    const int s = total - 60 * m;
    char text[32];
    // Two digits at least for the minutes: "01:15", "10:05".
    std::snprintf(text, sizeof text, "%02d:%02d", m, s);
    return text;
}

// Does nothing unless both the battle host and the ability values exist; a strike goes on without
// the shake.
void Ability::StrikeQuake()
{
    const AbilityParams* values = Values();
    if (BattleHost* host = GetBattleHost(); host && values)
        host->ShakeCamera(values->quakeLifetime, values->quakeAmplitudeX, values->quakeAmplitudeY,
                          values->quakeFrequencyX, values->quakeFrequencyY, values->quakeRGBShiftStrength);
}

// Fills targets_ and then explosionPoints_ by appending, without clearing either. The choice is
// made once: later explosions work through these lists and do not test the distance again, so a
// target that moves out of the radius afterwards is still hit.
void Ability::CollectStrikeTargets(const Vector& centre, bool artillery)
{
    const float r = GetEffectiveRange();
    if (gUnitFactory) {
        // Artillery searches a box of height r each way, while the airstrike passes a y extent of
        // 0, the flat form of the query. The box only preselects; the circle test below decides.
        const Vector reach(r, artillery ? r : 0.0f, r, 0.0f);
        DynArray<GameEntity*> found;
        const uint32_t mask =
            artillery ? GAMEENTITY_TOWER | GAMEENTITY_UNIT : GAMEENTITY_TOWER | GAMEENTITY_DECOY_TARGET;
        gUnitFactory->QueryEntitiesInBox(BoundingBox4(centre - reach, centre + reach), found, mask);
        for (GameEntity* candidate : found) {
            const Entity* entity = candidate->GetEntity();
            if (!entity)
                continue;
            const Vector at = entity->GetGlobalPosition();
            const float dx = at.x - centre.x, dz = at.z - centre.z;
            // Horizontal distance only, and strictly inside: with r = 10 a candidate at dx 6, dz 8
            // gives 100 < 100 and is left out. It also drops the candidates in the corners of the
            // box.
            if (!(dx * dx + dz * dz < r * r))
                continue;
            // Towers of type TOWER_RES are never strike targets, for either side's strike.
            if (candidate->IsTower() && candidate->GetType() == TOWER_RES)
                continue;
            // Artillery keeps only what reports itself as a tower or a unit, whatever else the
            // mask query returned.
            if (artillery && !candidate->IsTower() && !candidate->IsUnit())
                continue;
            // Held through safe pointers because a target may be destroyed between this choice and
            // its turn; the strike steps check for null.
            targets_.Add(SafePointer<GameEntity>(candidate));
        }
    }
    const AbilityParams* values = Values();
    const uint32_t minimum = values ? values->minExplosionsNumber : 0;
    // Targets count towards the minimum: with a minimum of 5 and 3 targets, 2 random points are
    // added, and with 5 or more targets none. Without values the minimum is 0, so the loop body
    // never dereferences the null pointer.
    while (uint32_t(targets_.Count() + explosionPoints_.Count()) < minimum) {
        // The angle is a random share of randomAngle, converted from degrees to radians, and the
        // distance a random share of r. The point keeps the centre's height; its w of 0 is
        // replaced by 1 where an effect is placed on it.
        const float a = gRandomGenerator.DrawFloat() * values->randomAngle * kPi / 180.0f;
        const float d = gRandomGenerator.DrawFloat() * r;
        explosionPoints_.Add(Vector(centre.x + std::sin(a) * d, centre.y, centre.z + std::cos(a) * d, 0.0f));
    }
    gBattleEventLog.Record("ability strike %s targets=%d points=%d", GetLogName(), targets_.Count(),
                           explosionPoints_.Count());
}

// --- AIRSTRIKE -----------------------------------------------------------------------------------

bool Ability::UpdateAirstrike()
{
    const int64_t now = BattleClock::GameplayNow();
    const AbilityParams* values = Values();
    const float interval = values ? values->explosionsTimeInterval : 0.0f;
    switch (state_) {
    case 0:
        // The strike begins 0.1 seconds before timeout_, so with a timeout of 4 seconds it waits
        // 3.9. That leaves room to lengthen timeout_ in state 2 before the original time is up.
        nextTime_ = now + BattleClock::Ticks(timeout_ - 0.1f);
        state_ = 2;
        return true;
    case 2:
        if (!Passed(nextTime_))
            return true;
        // The centre must be read before state 1 breaks effect_, because the area follows the
        // effect's position while there is one.
        CollectStrikeTargets(GetCentre(), false);
        // One interval more for each explosion to come: 3 targets and 2 points at 0.5 seconds add
        // 2.5 seconds.
        timeout_ += float(targets_.Count() + explosionPoints_.Count()) * interval;
        state_ = 1;
        // nextTime_ has just been found to have passed, so the first explosion comes in this same
        // step.
        [[fallthrough]];
    case 1:
        if (!Passed(nextTime_))
            return true;
        BattleEffects::BreakAndRelease(effect_);
        explosionIndex_ = 0;
        // The result is ignored here; with both lists empty, state 3 gets false from its own call
        // and ends the strike.
        Explode();
        state_ = 3;
        return true;
    case 3:
        if (!Passed(nextTime_))
            return true;
        // The blast kept from the previous random point is let go before the next explosion may
        // put its own in secondaryEffect_.
        BattleEffects::BreakAndRelease(secondaryEffect_);
        return Explode();
    default: return true;
    }
}

// Resolves one item per call, targets first and random points once targets_ is empty. Returns true
// if there was an item, even when the target was already gone or took no damage.
bool Ability::Explode()
{
    const AbilityParams* values = Values();
    bool result = false;
    if (!targets_.IsEmpty()) {
        if (GameEntity* target = targets_[0].Get()) {
            // Also the armour for targets that are not towers, such as decoys, and for towers
            // without a configuration entry.
            const char* armour = "TOWER_STR_SOLID";
            if (target->IsTower() && gTowersConfig)
                if (const TowersConfigEntryParams* entry = gTowersConfig->GetEntryParams(int(target->GetType())))
                    armour = entry->armorType.c_str();
            const float damage = values ? AirstrikeDamage(*values, armour) : 0.0f;
            if (damage > 0.0f) {
                // The player's own transporter is never bombed.
                const bool own = (target->GetFamilyFlags() & GAMEENTITY_TRANSPORTER) != 0;
                if (!own) {
                    LogHit(this, target, damage * hpChangeMultiplier_);
                    // ChangeHP takes a signed amount, so damage goes in negative. A result of 1
                    // puts a blast on the target's entity; any other result adds to
                    // achievementCounter_.
                    const int alive =
                        target->ChangeHP(-damage * hpChangeMultiplier_, 1.0f, 1.0f, true, true, nullptr, false, true);
                    if (alive == 1) {
                        if (Entity* entity = target->GetEntity())
                            if (SFXEntity* blast =
                                    BattleEffects::CreateExpectedEffect("the airstrike", values->eplosionSfx, entity))
                                BattleEffects::PlaySound("tower_expl", blast);
                    } else {
                        achievementCounter_ += 1.0f;
                    }
                }
            }
        }
        // The first target is resolved once, effect or none.
        targets_.RemoveAt(0);
        result = true;
    } else if (explosionIndex_ < uint32_t(explosionPoints_.Count())) {
        Matrix at = Matrix::ONE;
        const Vector& point = explosionPoints_[int(explosionIndex_)];
        at.v[3] = Vector(point.x, point.y, point.z, 1.0f);
        if (values)
            if (SFXEntity* blast =
                    BattleEffects::CreateExpectedEffect("the airstrike", values->eplosionSfx, nullptr, at)) {
                BattleEffects::Keep(secondaryEffect_, blast);
                BattleEffects::PlaySound("tower_expl", blast);
            }
        gBattleEventLog.Record("ability explosion %s at=%s", GetLogName(),
                               BattleEventLog::FormatPosition(point).c_str());
        // Points are walked by index and stay in the list, unlike targets, which are removed, and
        // unlike the artillery's points.
        ++explosionIndex_;
        result = true;
    }
    nextTime_ = BattleClock::GameplayNow() + BattleClock::Ticks(values ? values->explosionsTimeInterval : 0.0f);
    StrikeQuake();
    return result;
}

// --- ARTILLERY and ARTILLERY2 -------------------------------------------------------------------------

SFXEntity* Ability::CreateArtilleryEffect(const char* templateName, const Vector& at)
{
    Matrix location = Matrix::ONE;
    location.v[3] = Vector(at.x, at.y, at.z, 1.0f);
    // Tested first so that a missing template and a template that is no SFX give different console
    // messages. Both return null, which callers have to expect.
    if (!BattleEffects::TemplateExists(templateName)) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Couldnt find create: %s", templateName);
        return nullptr;
    }
    SFXEntity* effect = BattleEffects::CreateEffect(templateName, nullptr, location);
    if (!effect)
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Entity: %s is not SFX!", templateName);
    return effect;
}

float Ability::ArtilleryDamage(const GameEntity* target) const
{
    // The list's field for each tower type; the generators and the bosses have none.
    static const char* const kTowerFields[TOWER_TYPE_COUNT] = {
        "DamageLaser", "DamageScorcher", "DamageRay",    "DamageBehemot",     "DamageGen",
        "DamageRes",   "DamageVacuum",   "DamageDamper", "DamageBarykada1",   "DamageBarykada2",
        nullptr,       nullptr,          nullptr,        "DamageFlamerTower", nullptr,
    };
    const ArtilleryDamageList* list = ArtilleryList(kind_);
    if (!list || !target)
        return 0.0f;
    const uint32_t type = target->GetType();
    const char* field = nullptr;
    // Relies on the damage names beginning with the units in the order of their kinds, since the
    // unit's type indexes them directly.
    if (target->IsUnit() && type < UNIT_KIND_COUNT)
        field = ArtilleryDamageList::kDamageNames[type];  // "DamageAPC" ... "DamageFlamer"
    else if (target->IsTower() && type < TOWER_TYPE_COUNT)
        field = kTowerFields[type];
    // A type without a field leaves the pointer null; the loop condition then skips the comparison
    // and the damage is 0.
    for (int i = 0; field && i < ArtilleryDamageList::kDamageCount; ++i)
        if (std::strcmp(ArtilleryDamageList::kDamageNames[i], field) == 0)
            return list->damage[i];
    return 0.0f;
}

// May be called repeatedly: artilleryCounted_ lets each ability leave the shared count once. The
// loop sound is shared too, so it stops only when the last counted artillery has struck.
void Ability::EndArtilleryCountdown()
{
    if (!artilleryCounted_)
        return;
    artilleryCounted_ = false;
    if (--activeArtilleryCount_ <= 0) {
        activeArtilleryCount_ = 0;
        if (artilleryLoopSound_)
            BattleEffects::StopSound(artilleryLoopSound_, 0.3f);
    }
}

void Ability::SetUpArtilleryStrike()
{
    targets_.Resize(0);
    explosionPoints_.Resize(0);
    // Uses the fixed placement point, not the effect's position as the airstrike does.
    CollectStrikeTargets(position_, true);
}

// remaining is the fraction of the countdown still left, falling from 1 towards 0. State 0 creates
// the effects, 1 runs the countdown, 3 ends it and picks targets, 4 strikes; the result is false
// once both lists are empty.
bool Ability::UpdateArtillery(float remaining)
{
    const ArtilleryDamageList* list = ArtilleryList(kind_);
    const float r = GetEffectiveRange();
    const uint32_t rays = list ? list->artilleryRayCount : 0;
    switch (state_) {
    case 0:
        if (list) {
            if (SFXEntity* tactical = CreateArtilleryEffect(list->artilleryTacticalSfx.c_str(), position_)) {
                tactical->SetGlobalScale(Vector(r, r, r, 0.0f));
                secondaryEffect_.Set(tactical);
            }
            for (uint32_t i = 0; i < rays; ++i) {
                const float theta = float(i) * 2.0f * kPi / float(rays);
                const Vector at(position_.x + std::sin(theta) * r, position_.y, position_.z + std::cos(theta) * r,
                                1.0f);
                // A ray that could not be created still takes a slot, so the index keeps giving
                // the others their even spacing.
                artilleryRays_.Add(SafePointer<SFXEntity>(CreateArtilleryEffect(list->artilleryRaySfx.c_str(), at)));
            }
        }
        hasCountdown_ = true;
        countdownText_ = FormatArtilleryCountdown(timeout_ * remaining);
        gBattleEventLog.Record("ability countdown %s %s", GetLogName(), countdownText_.c_str());
        state_ = 1;
        return true;
    case 1: {
        if (SFXEntity* effect = effect_.Get())
            effect->SetElementLocalColor("TIME", Vector(std::clamp(remaining, 0.0f, 1.0f), 0, 0, 1.0f));
        countdownText_ = FormatArtilleryCountdown(timeout_ * remaining);
        for (int i = 0; i < artilleryRays_.Count(); ++i)
            if (SFXEntity* ray = artilleryRays_[i].Get()) {
                // The rays make three full turns while their distance shrinks from r to 0. With 4
                // rays and half the time left, ray 1 stands at 90 + 540 degrees, which is 270, at
                // half the radius.
                const float phi = float(i) * 2.0f * kPi / float(rays) + 6.0f * kPi * (1.0f - remaining);
                ray->SetGlobalPosition(Vector(position_.x + std::sin(phi) * r * remaining, position_.y,
                                              position_.z + std::cos(phi) * r * remaining, 1.0f));
            }
        if (remaining <= 0.01f)
            state_ = 3;
        return true;
    }
    case 3:
        for (SafePointer<SFXEntity>& ray : artilleryRays_)
            BattleEffects::BreakAndRelease(ray);
        artilleryRays_.Resize(0);
        EndArtilleryCountdown();
        hasCountdown_ = false;
        countdownText_.clear();
        if (SFXEntity* tactical = secondaryEffect_.Get())
            tactical->BreakLoop(nullptr);
        if (list)
            CreateArtilleryEffect(list->artilleryPreExlosionSfx.c_str(), position_);
        nextTime_ = BattleClock::GameplayNow() + BattleClock::Ticks(0.3);
        // Targets are picked only now, so whoever left the radius during the countdown is spared.
        // The first hit follows 0.3 seconds later.
        SetUpArtilleryStrike();
        state_ = 4;
        return true;
    case 4: {
        if (!Passed(nextTime_))
            return true;
        const AbilityParams* values = Values();
        const float interval = values ? values->explosionsTimeInterval : 0.0f;
        if (!targets_.IsEmpty() || !explosionPoints_.IsEmpty()) {
            // The explosion is a visual: a missing template leaves it out (with
            // one warning) and the target or point is resolved all the same.
            SFXEntity* blast = nullptr;
            if (list) {
                const char* name = list->artilleryExplosionSfx.c_str();
                // CreateArtilleryEffect would print its console error at every explosion, so a
                // missing template is caught here instead.
                if (BattleEffects::TemplateExists(name))
                    blast = CreateArtilleryEffect(name, position_);
                else
                    BattleEffects::WarnMissingEffect("the artillery", name);
            }
            if (targets_.IsEmpty()) {
                const Vector point = explosionPoints_[0];
                if (blast)
                    blast->SetGlobalPosition(Vector(point.x, point.y, point.z, 1.0f));
                gBattleEventLog.Record("ability explosion %s at=%s", GetLogName(),
                                       BattleEventLog::FormatPosition(point).c_str());
                nextTime_ = BattleClock::GameplayNow() + BattleClock::Ticks(interval);
                StrikeQuake();
                // The last point takes the place of the one just used, so points A, B, C, D are
                // struck in the order A, D, C, B.
                explosionPoints_[0] = explosionPoints_[explosionPoints_.Count() - 1];
                explosionPoints_.Resize(explosionPoints_.Count() - 1);
                BattleEffects::PlaySound("tower_expl", blast);
            } else if (GameEntity* target = targets_[0].Get()) {
                Entity* entity = target->GetEntity();
                // If the target has no entity, the blast stays at the placement point where it was
                // created.
                if (blast && entity) {
                    blast->SetGlobalPosition(entity->GetGlobalPosition());
                }
                nextTime_ = BattleClock::GameplayNow() + BattleClock::Ticks(interval);
                StrikeQuake();
                const float damage = ArtilleryDamage(target) * hpChangeMultiplier_;
                LogHit(this, target, damage);
                // Removed before the damage is applied, so the target has had its one turn
                // whatever ChangeHP does to it.
                targets_.RemoveAt(0);
                if (target->ChangeHP(-damage, 1.0f, 1.0f, true, true, nullptr, false, true) == 0)
                    achievementCounter_ += 1.0f;
                else
                    BattleEffects::PlaySound("tower_expl", blast);
            } else {
                // Destroyed by someone else before its turn: the next one follows at once.
                targets_.RemoveAt(0);
                BattleEffects::PlaySound("tower_expl", blast);
            }
        }
        // False comes in the same step as the last explosion, or at once after the 0.3 second wait
        // if nothing was collected.
        return !targets_.IsEmpty() || !explosionPoints_.IsEmpty();
    }
    default: return true;
    }
}

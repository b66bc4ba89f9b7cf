// The ability's life: construction, the step of each kind but the strikes
// and the DAMPER field, the vacuum shrink and the checkpoint record.

#include "game/gameplay/Ability.h"

#include "game/entities/AbilityTimeoutMultiplier.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/CheckpointIO.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "Engine/loop/Game.h"
#include "Engine/loop/GameDelegate.h"
#include "core/base/GameConsole.h"
#include "core/math/BoundingBox4.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/kinds/SFXEntity.h"

#include <algorithm>
#include <cmath>

// Shared by both artillery kinds: the constructor raises the count, and only the step from 0 to 1
// starts the loop sound.
int Ability::activeArtilleryCount_ = 0;
uint32_t Ability::artilleryLoopSound_ = 0;
int64_t Ability::lastDamperUpdateTime_ = 0;

namespace {

// A static object, so params_ can keep pointing at it for the ability's whole life. It keeps
// params_ from being null after construction, which ApplyVacuum relies on.
const SkillParams& DefaultSkill()
{
    static const SkillParams kNone;
    return kNone;
}

// Selects which of a kind's ranges applies; 0 is used while the game has no delegate.
int DeviceClass()
{
    const GameDelegate* delegate = gGame.GetDelegate();
    return delegate ? delegate->GetDeviceClass() : 0;
}

// One day in seconds. Bounding the restored times also keeps their conversion to ticks from
// overflowing.
constexpr float kMaxCheckpointSeconds = 86400.0f;

// Ignores height and stays squared, so callers compare it with r * r and need no square root:
// offsets of 3 and 4 give 25.
float HorizontalDistance2(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(Ability, "Ability", GameEntity)
{
    // No properties of its own and no factory: an ability is made by
    // placement or by the checkpoint reader with its kind and position.
}

Ability::Ability(int kind, const Vector& position) : kind_(kind), position_(position)
{
    // Must be set before GetEffectiveRange is called below, which reads the range from it.
    params_ = gUnitsConfig ? gUnitsConfig->GetAbilityEntryParams(kind) : nullptr;
    if (!params_)
        params_ = &DefaultSkill();
    logName_ = std::string(kind >= 0 && kind < ABILITY_KIND_COUNT ? kAbilityKindNames[kind] : "ABILITY");
    const float r = GetEffectiveRange();
    range_ = r;
    Matrix location;
    // The effect is scaled to the range on the ground, and only DAMPER also grows in height: a
    // range of 30 gives (30, 1, 30), or (30, 30, 30) for DAMPER.
    location.LoadScale3(Vector(r, kind == ABILITY_DAMPER ? r : 1.0f, r, 1.0f));
    location.v[3] = Vector(position.x, position.y, position.z, 1.0f);
    if (SFXEntity* effect =
            BattleEffects::CreateExpectedEffect(logName_.c_str(), params_->sfxTemplateName, nullptr, location)) {
        effect_.Set(effect);
        hadEffect_ = true;
        loopSound_ = BattleEffects::PlaySound(params_->startSound, effect);
    }
    startTime_ = BattleClock::GameplayNow();
    // Copied out of the parameters because the multiplier triggers below scale this ability's own
    // time; the parameters are shared by every ability of the kind.
    timeout_ = params_->timeout;
    endEffectTimeout_ = params_->endEffectTimeout;
    hpChangeMultiplier_ = 1.0f;
    // Multiplier triggers around the placement scale the active time and the hit points.
    if (const int scaled = ApplyAbilityMultipliers(kind, position, timeout_, hpChangeMultiplier_))
        gBattleEventLog.Record("ability scaled %s timeout=%.2f hp=%.2f triggers=%d", logName_.c_str(), double(timeout_),
                               double(hpChangeMultiplier_), scaled);
    if (kind == ABILITY_ARTILLERY || kind == ABILITY_ARTILLERY2) {
        artilleryCounted_ = true;
        // The old value is tested, so a second artillery ability finds 1 here and starts no second
        // loop.
        if (activeArtilleryCount_++ == 0)
            artilleryLoopSound_ = BattleEffects::PlaySound("BrannocLoop", effect_.Get());
    }
}

Ability::~Ability()
{
    if (loopSound_)
        BattleEffects::StopSound(loopSound_, 0.3f);
    BattleEffects::BreakAndRelease(effect_);
    BattleEffects::BreakAndRelease(secondaryEffect_);
    // The decoy is removed through its entity; the unit object is not deleted here.
    if (GameEntity* decoy = decoyUnit_.Get())
        if (Entity* entity = decoy->GetEntity())
            entity->DeleteMe();
    decoyUnit_.Set(nullptr);
    if (kind_ == ABILITY_DAMPER)
        SwitchSquad(true, false);
    for (SafePointer<SFXEntity>& ray : artilleryRays_)
        BattleEffects::BreakAndRelease(ray);
    EndArtilleryCountdown();
    DestroyDamperMarkers();
}

// Zeroes the sound handle without stopping the sound, so calling this while an artillery ability
// is alive would lose the running loop. Abilities::Clear calls it after deleting them all.
void Ability::ResetSharedState()
{
    activeArtilleryCount_ = 0;
    artilleryLoopSound_ = 0;
    lastDamperUpdateTime_ = 0;
}

// The full range for this device class, looked up on each call. Area queries use this value and
// not range_, which ApplyVacuum shrinks.
float Ability::GetEffectiveRange() const
{
    return params_ ? params_->GetRange(DeviceClass()) : 0.0f;
}

// Follows the effect's current position while there is one, so area queries move with it;
// otherwise the placement point is used.
Vector Ability::GetCentre() const
{
    if (const SFXEntity* effect = effect_.Get())
        return effect->GetGlobalPosition();
    return Vector(position_.x, position_.y, position_.z, 1.0f);
}

Unit* Ability::GetDecoyUnit() const
{
    return dynamic_cast<Unit*>(decoyUnit_.Get());
}

// The box query only narrows the candidates; the circle test decides. With r = 10, an object 8
// away on both x and z is inside the box, but 128 is not below 100, so it is left out. An object
// exactly at r is outside. flat gives the box no height. The output is emptied first, even when
// there is no unit factory.
void Ability::QueryArea(uint32_t mask, bool flat, DynArray<GameEntity*>& out) const
{
    out.Resize(0);
    if (!gUnitFactory)
        return;
    const float r = GetEffectiveRange();
    const Vector centre = GetCentre();
    const Vector reach(r, flat ? 0.0f : r, r, 0.0f);
    DynArray<GameEntity*> found;
    gUnitFactory->QueryEntitiesInBox(BoundingBox4(centre - reach, centre + reach), found, mask);
    for (GameEntity* candidate : found)
        if (const Entity* entity = candidate->GetEntity())
            if (HorizontalDistance2(entity->GetGlobalPosition(), centre) < r * r)
                out.Add(candidate);
}

// An ability runs through its active time and then its end-effect time. With 10 s and 2 s: at age
// 4 the remaining share w is 0.6, at age 11 w is 0 and fade is 0.5, and from age 12 alive is
// false. A false result makes Abilities::Update delete the ability, so OnEnd runs once.
bool Ability::Step()
{
    const int64_t now = BattleClock::GameplayNow();
    const float age = BattleClock::Seconds(now - startTime_);
    // A time of 0 is over at once (no division by zero).
    const float f = timeout_ > 0.0f ? age / timeout_ : 1.0f;
    const float w = f < 1.0f ? 1.0f - f : 0.0f;
    if (SFXEntity* effect = effect_.Get())
        effect->SetElementLocalColor("TIME", Vector(w, 0.0f, 0.0f, 1.0f));
    const float end = timeout_ + endEffectTimeout_;
    float fade = 0.0f;
    if (age > timeout_)
        fade = endEffectTimeout_ > 0.0f ? std::min(1.0f, (age - timeout_) / endEffectTimeout_) : 1.0f;
    const bool alive = age < end;
    // Age decides by default; the decoy, strike and damper cases below replace or extend this
    // answer.
    bool stays = alive;
    switch (kind_) {
    case ABILITY_BOOST:
    case ABILITY_CLOAK:
    case ABILITY_SMOKE: StepAreaStatus(); break;
    case ABILITY_REPAIR: StepRepair(BattleClock::GameplayStep()); break;
    case ABILITY_EMP: StepEmp(age > timeout_, 1.0f - fade); break;
    case ABILITY_SLOWDOWN: StepSlowdown(); break;
    case ABILITY_DECOY:
        StepDecoy();
        // State 0 means the unit has not been made yet, so a missing unit ends the ability only
        // after one existed.
        stays = alive && (state_ == 0 || decoyUnit_.Get() != nullptr);
        break;
    case ABILITY_AIRSTRIKE: stays = UpdateAirstrike(); break;
    // UpdateDamper stands first so that it runs on every step; with alive in front, the short
    // circuit would skip it.
    case ABILITY_DAMPER: stays = UpdateDamper() || alive; break;
    case ABILITY_ARTILLERY:
    case ABILITY_ARTILLERY2: stays = UpdateArtillery(w); break;
    default: break;
    }
    if (!stays)
        OnEnd();
    return stays;
}

void Ability::OnEnd()
{
    // The kind's achievements on the player's profile (through the host),
    // and the event log's line with what they count.
    const char* name = logName_.c_str();
    BattleHost* host = GetBattleHost();
    const AchievementParams* thresholds = gUnitsConfig ? &gUnitsConfig->GetAchievementParams() : nullptr;
    // Clamped because converting a negative float to an unsigned integer is undefined. The
    // fraction is dropped, so 12.9 counts as 12.
    const auto counted = uint32_t(std::max(achievementCounter_, 0.0f));
    switch (kind_) {
    case ABILITY_AIRSTRIKE:
        if (host && thresholds) {
            host->UnlockAchievementIfReached("MasterBomber", counted, thresholds->Get("MasterBomber"));
            host->AddAchievementProgress("DemolitionBoy", counted, thresholds->Get("DemolitionBoy"));
        }
        [[fallthrough]];
    case ABILITY_ARTILLERY:
    case ABILITY_ARTILLERY2:
        gBattleEventLog.Record("ability ended %s destroyed=%d", name, int(achievementCounter_));
        return;
    case ABILITY_REPAIR: {
        int restored = 0;
        // The list holds units that were under 60% when healed. With 200 maximum hit points a unit
        // joins it below 120 and counts as restored from 196. Units that no longer exist are
        // passed over.
        for (SafePointer<GameEntity>& held : repairedUnits_)
            if (const GameEntity* unit = held.Get();
                unit && unit->GetMaxHP() > 0.0f && unit->GetHP() / unit->GetMaxHP() >= 0.98f)
                ++restored;
        if (host && thresholds) {
            // One repair ability adds a single step of progress, however many units it restored.
            if (restored > 0)
                host->AddAchievementProgress("Repairman", 1, thresholds->Get("Repairman"));
            host->UnlockAchievementIfReached("MilitaryNurse", counted, thresholds->Get("MilitaryNurse"));
        }
        gBattleEventLog.Record("ability ended %s healed=%d restored=%d", name, int(achievementCounter_), restored);
        return;
    }
    case ABILITY_SMOKE:
        if (host && thresholds)
            host->UnlockAchievementIfReached("CovertOp", counted, thresholds->Get("CovertOp"));
        gBattleEventLog.Record("ability ended %s covered=%d", name, int(achievementCounter_));
        return;
    default: gBattleEventLog.Record("ability ended %s", name); return;
    }
}

// --- the area kinds ---------------------------------------------------------------------------------

void Ability::StepAreaStatus()
{
    if (state_ != 0)
        return;
    DynArray<GameEntity*> inside;
    QueryArea(GAMEENTITY_UNIT | GAMEENTITY_DECOY_TARGET, false, inside);
    int covered = 0;
    for (GameEntity* candidate : inside) {
        // Transporters get no status at all. Decoys get it but are left out of the covered count
        // below.
        if (candidate->GetType() == UNIT_TRANSPORTER)
            continue;
        if (kind_ == ABILITY_BOOST)
            candidate->SetBoosted(true);
        else if (kind_ == ABILITY_SMOKE)
            candidate->SetInSmoke(true);
        else
            candidate->SetCloaked(true);
        if (candidate->GetType() < UNIT_TRANSPORTER && candidate->GetType() != UNIT_DECOY)
            ++covered;
    }
    // Keeps the peak and not the sum: steps covering 3, 5 and 2 units leave 5.
    achievementCounter_ = std::max(achievementCounter_, float(covered));
}

void Ability::StepRepair(float dt)
{
    // The first step only arms the ability; healing starts with the second.
    if (state_ == 0) {
        state_ = 1;
        return;
    }
    const AbilityParams* values = gUnitsConfig ? &gUnitsConfig->GetAbilityParams() : nullptr;
    if (!values)
        return;
    DynArray<GameEntity*> inside;
    QueryArea(GAMEENTITY_UNIT, true, inside);
    for (GameEntity* unit : inside) {
        if (unit->GetType() == UNIT_DECOY)
            continue;
        // A flat part plus a share of the unit's maximum, where valueProcPerSec is a fraction.
        // With 10 per second, 0.05 per second, 200 maximum hit points and a step of 0.1 s, the
        // heal is 1 + 1 = 2, before the multiplier.
        const float heal =
            (values->valuePerSec * dt + values->valueProcPerSec * dt * unit->GetMaxHP()) * hpChangeMultiplier_;
        // Tested before this step's heal, and each unit is listed once, so OnEnd cannot count it
        // twice.
        if (unit->GetMaxHP() > 0.0f && unit->GetHP() / unit->GetMaxHP() < 0.6f) {
            bool known = false;
            for (SafePointer<GameEntity>& held : repairedUnits_)
                known = known || held.Get() == unit;
            if (!known)
                repairedUnits_.Add(SafePointer<GameEntity>(unit));
        }
        const float before = unit->GetHP();
        // Counts the real change in hit points, not the amount offered, so healing a unit could
        // not take adds nothing.
        if (unit->ChangeHP(heal, 1.0f, 0.0f, true, true, nullptr, false, true) == 1)
            achievementCounter_ += unit->GetHP() - before;
        unit->ExtinguishFire();
        if (auto* own = dynamic_cast<Unit*>(unit))
            own->SetBeingRepaired(true);
    }
}

void Ability::StepEmp(bool past, float k)
{
    // Runs once, on the first step after the active time. It stops the loop sound and lets the
    // effects run out while the towers recover.
    if (empFirstPhase_ && past) {
        empFirstPhase_ = false;
        BattleEffects::StopSound(loopSound_, 0.3f);
        if (SFXEntity* effect = effect_.Get())
            effect->BreakLoop(nullptr);
        if (SFXEntity* effect = secondaryEffect_.Get())
            effect->BreakLoop(nullptr);
    }
    DynArray<GameEntity*> inside;
    QueryArea(GAMEENTITY_TOWER, true, inside);
    for (GameEntity* candidate : inside) {
        // The cast is unchecked and rests on the tower mask in the query; widening that mask would
        // need a type test here.
        auto* tower = static_cast<Tower*>(candidate);
        if (empFirstPhase_)
            tower->ApplyEmp(0.0f);
        else
            tower->ApplyEmpFade(k);
    }
}

void Ability::StepSlowdown()
{
    DynArray<GameEntity*> inside;
    QueryArea(GAMEENTITY_TOWER, true, inside);
    // Applied anew on every step, the end-effect time included; nothing is undone here when the
    // ability ends.
    for (GameEntity* candidate : inside)
        static_cast<Tower*>(candidate)->ApplySlowdown();
}

bool Ability::MakeDecoyUnit(bool offer)
{
    decoyUnit_.Set(nullptr);
    auto* unit = new Unit();
    // On failure state_ keeps its value, which is what lets StepDecoy try again.
    if (!unit->Init(UNIT_DECOY, false)) {
        delete unit;
        return false;
    }
    unit->SetLogName("DECOY.unit");
    unit->UpdateShadow();
    // The unit is moved to the centre before it is offered, so towers are given a decoy that
    // already stands in its place.
    if (Entity* entity = unit->GetEntity())
        entity->SetGlobalPosition(GetCentre());
    decoyUnit_.Set(unit);
    // Placement offers the decoy to the towers; the checkpoint reader passes false and skips this.
    if (offer && gUnitFactory)
        gUnitFactory->OfferDecoyToTowers(unit);
    state_ = 1;
    return true;
}

void Ability::StepDecoy()
{
    if (state_ == 0) {
        // A unit that cannot be made is tried again every step.
        if (MakeDecoyUnit(true))
            gBattleEventLog.Record("ability decoy at=%s", BattleEventLog::FormatPosition(GetCentre()).c_str());
        return;
    }
    // The unit is gone, so the effect is let go; Step then sees the empty pointer and ends the
    // ability in the same step.
    if (!decoyUnit_.Get())
        BattleEffects::BreakAndRelease(effect_);
}

// Shrinks the effect evenly by a share of its range over the active time. With a range of 40, a
// share of 0.25 and 5 s, it loses 2 per second and stops once below 30. The limit is tested before
// subtracting, so the last step may end slightly under it.
void Ability::ApplyVacuum()
{
    SFXEntity* effect = effect_.Get();
    if (!effect)
        return;
    const float r = GetEffectiveRange();
    const float share = r * params_->vacuumableRangePerc;
    if (range_ < r - share || timeout_ <= 0.0f)
        return;
    range_ -= share * BattleClock::GameplayStep() / timeout_;
    Matrix location;
    location.LoadScale3(Vector(range_, 1.0f, range_, 1.0f));
    location.v[3] = Vector(position_.x, position_.y, position_.z, 1.0f);
    effect->SetGlobalLocationMatrix(location);
}

// --- checkpoint ----------------------------------------------------------------------------------------

bool Ability::SaveState(FileWriter& out) const
{
    const int64_t now = BattleClock::GameplayNow();
    bool ok = out.WriteValue(uint32_t(damperMarkers_.Count()));
    for (const DamperMarker& marker : damperMarkers_) {
        const Entity* anchor = marker.anchor.Get();
        const Vector at = anchor ? anchor->GetGlobalPosition() : position_;
        ok = ok && out.WriteValue(marker.number) && out.WriteValue(uint8_t(marker.highlighted ? 1 : 0)) &&
             out.WriteValue(at);
    }
    // Times are written relative to now, so they survive a clock that reads differently on
    // loading: an ability placed 3 s ago stores -3.
    ok = ok && out.WriteValue(clickedCount_) && out.WriteValue(uint32_t(state_)) && out.WriteValue(timeout_) &&
         out.WriteValue(explosionIndex_) && out.WriteValue(BattleClock::Seconds(startTime_ - now)) &&
         out.WriteValue(BattleClock::Seconds(nextTime_ - now)) && out.WriteValue(uint32_t(explosionPoints_.Count()));
    for (const Vector& point : explosionPoints_)
        ok = ok && out.WriteValue(point);
    if (kind_ == ABILITY_ARTILLERY || kind_ == ABILITY_ARTILLERY2) {
        ok = ok && out.WriteValue(uint8_t(hasCountdown_ ? 1 : 0));
        if (hasCountdown_) {
            ok = ok && out.WriteValue(uint32_t(artilleryRays_.Count()));
            for (const SafePointer<SFXEntity>& ray : artilleryRays_) {
                const SFXEntity* effect = ray.Get();
                // A ray whose effect is gone still writes a position, so the number of positions
                // matches the count before them.
                ok = ok && out.WriteValue(effect ? effect->GetGlobalPosition() : position_);
            }
        }
    }
    if (kind_ == ABILITY_DECOY) {
        const GameEntity* decoy = decoyUnit_.Get();
        ok = ok && out.WriteValue(uint8_t(decoy ? 1 : 0));
        if (decoy)
            ok = ok && SolidSerializeToFileWriter(*decoy, out, 0);
    }
    return ok;
}

// Expects a newly constructed ability, whose kind and position the caller has already read. A
// false return can leave it half filled, and the caller then deletes it.
bool Ability::RestoreState(FileReader& in)
{
    DestroyDamperMarkers();
    const int64_t now = BattleClock::GameplayNow();
    uint32_t markers = 0;
    // A marker takes 4 + 1 + 16 bytes.
    if (!ReadCheckpointCount(in, 21, markers))
        return false;
    for (uint32_t i = 0; i < markers; ++i) {
        DamperMarker marker;
        uint8_t highlighted = 0;
        Vector at;
        if (!in.ReadValue(marker.number) || !in.ReadValue(highlighted) || !in.ReadValue(at))
            return false;
        marker.highlighted = highlighted != 0;
        Matrix location = Matrix::ONE;
        location.v[3] = Vector(at.x, at.y, at.z, 1.0f);
        // Without the template the marker is still kept, with its number and highlight but no
        // anchor.
        if (BattleEffects::TemplateExists(kDamperAnchorTemplate))
            marker.anchor.Set(gEntityManager.CreateEntityInGame(kDamperAnchorTemplate, nullptr, location));
        damperMarkers_.Add(marker);
    }
    uint32_t state = 0, points = 0;
    float startOffset = 0.0f, nextOffset = 0.0f;
    if (!in.ReadValue(clickedCount_) || !in.ReadValue(state) || !in.ReadValue(timeout_) ||
        !in.ReadValue(explosionIndex_) || !in.ReadValue(startOffset) || !in.ReadValue(nextOffset) ||
        !ReadCheckpointCount(in, 16, points))
        return false;
    // Times beyond a day either way (or not numbers) are damage, not a battle.
    for (const float seconds : {timeout_, startOffset, nextOffset})
        if (!(std::fabs(seconds) <= kMaxCheckpointSeconds))
            return false;
    state_ = int(state);
    if (state_ >= 3)
        EndArtilleryCountdown();  // past its strike: no longer counted
    // To the nearest tick, so that saving again writes the same seconds.
    startTime_ = now + std::llround(double(startOffset) * Time::TicksPerSecond());
    nextTime_ = now + std::llround(double(nextOffset) * Time::TicksPerSecond());
    explosionPoints_.Resize(0);
    for (uint32_t i = 0; i < points; ++i) {
        Vector point;
        if (!in.ReadValue(point))
            return false;
        explosionPoints_.Add(point);
    }
    if (kind_ == ABILITY_ARTILLERY || kind_ == ABILITY_ARTILLERY2) {
        uint8_t countdown = 0;
        if (!in.ReadValue(countdown))
            return false;
        if (countdown) {
            uint32_t rays = 0;
            if (!ReadCheckpointCount(in, 16, rays))
                return false;
            hasCountdown_ = true;
            const ArtilleryDamageList* list = nullptr;
            if (gUnitsConfig)
                list = kind_ == ABILITY_ARTILLERY ? &gUnitsConfig->GetArtilleryDamageList()
                                                  : &gUnitsConfig->GetArtillery2DamageList();
            // Effects are not stored, only made again from the config: the tactical one at the
            // placement point and one ray per saved position.
            if (list)
                if (SFXEntity* tactical = CreateArtilleryEffect(list->artilleryTacticalSfx.c_str(), position_))
                    secondaryEffect_.Set(tactical);
            for (uint32_t i = 0; i < rays; ++i) {
                Vector at;
                // Read even when there is no damage list, so that the reader stays in step with
                // the record.
                if (!in.ReadValue(at))
                    return false;
                artilleryRays_.Add(
                    SafePointer<SFXEntity>(list ? CreateArtilleryEffect(list->artilleryRaySfx.c_str(), at) : nullptr));
            }
        } else if (state_ != 0) {
            // No countdown was saved although the ability had left state 0: the strike is set up
            // again, and the restored nextTime_ gives way to 0.3 s from now.
            SetUpArtilleryStrike();
            nextTime_ = now + BattleClock::Ticks(0.3);
        }
    }
    if (kind_ == ABILITY_DECOY) {
        uint8_t hasDecoy = 0;
        if (!in.ReadValue(hasDecoy))
            return false;
        if (hasDecoy) {
            if (!MakeDecoyUnit(false)) {
                // The record is read and dropped without a unit to read it into.
                Unit scratch;
                return SolidDeserializeFromFileReader(scratch, in, 0);
            }
            // The saved unit data is read over the newly made decoy, replacing what Init set for
            // the fields it holds.
            return SolidDeserializeFromFileReader(*decoyUnit_.Get(), in, 0);
        }
    }
    return true;
}

// The DAMPER field: an enemy effect that the damper tower's rocket places on
// the squad (or on a DECOY that drew the rocket away). Every unit of the
// squad inside its radius is switched off. A ring of numbered markers
// circles the field; tapping them in ascending order ends it, a wrong tap
// starts the order again, and the time running out ends it too. Then every
// unit is switched on again. Without its effect the field keeps to its
// placement point and its time (an effect that existed and is gone ends it).

#include "game/gameplay/Ability.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/Unit.h"

#include "core/math/RandomGenerator.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/kinds/SFXEntity.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// p turned about the vertical axis through centre by degrees.
Vector TurnAbout(const Vector& p, const Vector& centre, float degrees)
{
    const float a = degrees * kPi / 180.0f;
    const float dx = p.x - centre.x, dz = p.z - centre.z;
    const float c = std::cos(a), s = std::sin(a);
    return Vector(centre.x + dx * c + dz * s, p.y, centre.z - dx * s + dz * c, 1.0f);
}

}  // namespace

void Ability::SwitchSquad(bool on, bool byDistance)
{
    BattleSquad* squad = GetBattleSquad();
    if (!squad)
        return;
    const Vector centre = GetCentre();
    const float r = GetEffectiveRange();
    for (int i = 0; i < squad->GetUnitCount(); ++i) {
        auto* unit = dynamic_cast<Unit*>(squad->GetUnit(i));
        const Entity* entity = unit ? unit->GetEntity() : nullptr;
        if (!entity)
            continue;
        bool enabled = on;
        if (byDistance) {
            const Vector at = entity->GetGlobalPosition();
            const float dx = at.x - centre.x, dz = at.z - centre.z;
            enabled = !(dx * dx + dz * dz < r * r);
        }
        if (enabled != unit->IsEnabled())
            gBattleEventLog.Record("ability damper %s %s", enabled ? "frees" : "holds", unit->GetLogName());
        unit->SetEnabled(enabled);
    }
}

void Ability::DestroyDamperMarkers()
{
    for (DamperMarker& marker : damperMarkers_)
        if (Entity* anchor = marker.anchor.Get())
            anchor->DeleteMe();
    damperMarkers_.Resize(0);
}

bool Ability::UpdateDamper()
{
    const int64_t now = BattleClock::GameplayNow();
    lastDamperUpdateTime_ = now;
    if (state_ == 0) {
        const int n = gTowersConfig ? gTowersConfig->GetDamperConfig().count : 0;
        state_ = 1;
        if (n < 1)
            return false;
        const float radius = gTowersConfig->GetDamperConfig().dotsRadius;
        DynArray<uint32_t> pool;
        for (int i = 0; i < n; ++i)
            pool.Add(uint32_t(i));
        for (int i = 0; i < n; ++i) {
            const Vector at = TurnAbout(Vector(position_.x, position_.y, position_.z + radius, 1.0f), position_,
                                        float(i) * 360.0f / float(n));
            const uint32_t j = gRandomGenerator.DrawIndex(uint32_t(pool.Count()));
            Matrix location = Matrix::ONE;
            location.v[3] = at;
            Entity* anchor = BattleEffects::TemplateExists(kDamperAnchorTemplate)
                                 ? gEntityManager.CreateEntityInGame(kDamperAnchorTemplate, nullptr, location)
                                 : nullptr;
            if (!anchor)
                continue;
            DamperMarker marker;
            marker.anchor.Set(anchor);
            marker.number = pool[int(j)];
            pool[int(j)] = pool[pool.Count() - 1];
            pool.Resize(pool.Count() - 1);
            damperMarkers_.Add(marker);
        }
        gBattleEventLog.Record("ability damper markers=%d", damperMarkers_.Count());
        return false;
    }
    if (hadEffect_ && !effect_.Get()) {
        // Ended once; the age test then lets it go after the fade-out.
        if (clickedCount_ < kDamperEnded)
            EndDamperField();
        return false;
    }
    const float speed = gTowersConfig ? gTowersConfig->GetDamperConfig().speed : 0.0f;
    if (speed > 0.0f) {
        const float turn = BattleClock::GameplayStep() * 360.0f / speed;
        for (DamperMarker& marker : damperMarkers_)
            if (Entity* anchor = marker.anchor.Get())
                anchor->SetGlobalPosition(TurnAbout(anchor->GetGlobalPosition(), position_, turn));
    }
    const uint32_t markers = uint32_t(damperMarkers_.Count());
    if (clickedCount_ == markers) {
        EndDamperField();
        return true;
    }
    if (clickedCount_ < markers) {
        if (BattleClock::Seconds(now - startTime_) >= timeout_) {
            EndDamperField();
            return true;
        }
        SwitchSquad(false, true);
        return false;
    }
    return false;
}

void Ability::EndDamperField()
{
    const bool solved = clickedCount_ == uint32_t(damperMarkers_.Count()) && clickedCount_ > 0;
    clickedCount_ = kDamperEnded;
    startTime_ = BattleClock::GameplayNow();
    timeout_ = 0.5f;
    SwitchSquad(true, false);
    if (SFXEntity* effect = effect_.Get())
        effect->BreakLoop(nullptr);
    if (loopSound_) {
        BattleEffects::StopSound(loopSound_, 0.3f);
        BattleEffects::PlaySound("HackerFieldOff", nullptr);
    }
    gBattleEventLog.Record("ability damper off %s", solved ? "solved" : "timed out");
}

bool Ability::TapDamperMarker(uint32_t number)
{
    if (kind_ != ABILITY_DAMPER || clickedCount_ >= kDamperEnded)
        return false;
    for (DamperMarker& marker : damperMarkers_) {
        if (marker.number != number)
            continue;
        if (number == clickedCount_) {
            ++clickedCount_;
            marker.highlighted = true;
            BattleEffects::PlaySound("HackerClickOk", nullptr);
            gBattleEventLog.Record("ability damper tap %u", number);
            return true;
        }
        break;
    }
    ResetDamperSequence();
    BattleEffects::PlaySound("HackerMissClick", nullptr);
    gBattleEventLog.Record("ability damper miss %u", number);
    return false;
}

void Ability::ResetDamperSequence()
{
    clickedCount_ = 0;
    for (DamperMarker& marker : damperMarkers_)
        marker.highlighted = false;
}

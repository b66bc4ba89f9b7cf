/*
 * Plays a timetable of ability placements, plus a player's small taps, around an escort position
 * handed in each logic step. Start rewinds the timetable; OnTick then places what has come due,
 * taps a damper marker at intervals and collects a landed drop close by. The object keeps only its
 * place in the timetable and the next tap time.
 */
#include "DemoAbilities.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/Drop.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"

#include "scene/Entity.h"

#include <cfloat>

namespace {

enum class Where { Squad, AheadOfSquad, NearestTower };

struct Placement {
    float seconds;
    int kind;
    Where where;
    bool consume;  // a player's placement (false: a mission's)
};

// On the gameplay clock from the level's start.
constexpr Placement kSchedule[] = {
    {4.0f, ABILITY_BOOST, Where::Squad, true},         {6.0f, ABILITY_SMOKE, Where::Squad, true},
    {6.5f, ABILITY_SMOKE, Where::Squad, true},  // refused: cooling down
    {9.0f, ABILITY_REPAIR, Where::Squad, true},        {12.0f, ABILITY_CLOAK, Where::Squad, true},
    {14.0f, ABILITY_EMP, Where::NearestTower, true},   {17.0f, ABILITY_SLOWDOWN, Where::NearestTower, true},
    {20.0f, ABILITY_DECOY, Where::AheadOfSquad, true}, {23.0f, ABILITY_AIRSTRIKE, Where::NearestTower, true},
    {27.0f, ABILITY_ARTILLERY, Where::Squad, false},
};
// Entries must stay in ascending order of seconds: OnTick stops at the first one not yet due, so
// an early entry listed after a late one would wait for it.
constexpr int kScheduleCount = int(sizeof(kSchedule) / sizeof(kSchedule[0]));
constexpr float kAhead = 12.0f;

// When no tower qualifies, the starting point itself comes back, so the placement falls on the
// escort.
Vector NearestTower(const Vector& from)
{
    Vector best = from;
    float bestDistance = FLT_MAX;
    for (int i = 0; gUnitFactory && i < gUnitFactory->GetTowerCount(); ++i) {
        const Tower* tower = gUnitFactory->GetTower(i);
        const Entity* entity = tower ? tower->GetEntity() : nullptr;
        if (!entity || tower->IsDestroyed() || tower->GetType() == TOWER_RES)
            continue;
        const Vector at = entity->GetGlobalPosition();
        const float d = at.Distance2XZ(from);
        if (d < bestDistance) {
            bestDistance = d;
            best = at;
        }
    }
    return best;
}

}  // namespace

void DemoAbilities::GrantStartUses()
{
    if (!gGameSession)
        return;
    for (int kind = 0; kind <= ABILITY_AIRSTRIKE; ++kind)
        gGameSession->SetStartAbilityCount(kind, kUsesPerKind);
}

void DemoAbilities::Start()
{
    next_ = 0;
    nextTap_ = 0.0f;
}

void DemoAbilities::OnTick(const Vector& squadPosition)
{
    const float now = BattleClock::Seconds(BattleClock::GameplayNow());
    // A loop, since one step can pass several times: going from 5.9 to 6.6 places both the 6.0 and
    // the 6.5 entry.
    while (next_ < kScheduleCount && now >= kSchedule[next_].seconds) {
        // The index moves on before the placement, whose outcome is not looked at, so a refused
        // entry is not tried again.
        const Placement& p = kSchedule[next_++];
        Vector at = squadPosition;
        if (p.where == Where::NearestTower)
            at = NearestTower(squadPosition);
        else if (p.where == Where::AheadOfSquad)
            at = Vector(squadPosition.x + kAhead, squadPosition.y, squadPosition.z, 1.0f);
        gAbilities.Place(p.kind, at, p.consume, nullptr);
    }
    if (now >= nextTap_) {
        nextTap_ = now + kTapSeconds;
        TapDamperMarkers();
    }
    if (gUnitFactory)
        for (int i = 0; i < gUnitFactory->GetDropCount(); ++i)
            if (const Drop* drop = gUnitFactory->GetDrop(i);
                drop && drop->GetState() == DROPSTATE_LANDED &&
                drop->GetPosition().Distance2XZ(squadPosition) < kCollectRadius * kCollectRadius) {
                // One collection a step, then out of the loop: the drop indices are not used again
                // after a call that can change them.
                gUnitFactory->CollectDropNear(squadPosition, kCollectRadius);
                break;
            }
}

void DemoAbilities::TapDamperMarkers()
{
    for (int i = 0; i < gAbilities.GetCount(); ++i) {
        Ability* field = gAbilities.Get(i);
        // The clicked count doubles as the index of the next marker: with two of four tapped,
        // marker 2 is next, and at four the field is passed over.
        if (field->GetKind() != ABILITY_DAMPER || field->GetState() == 0 ||
            field->GetClickedCount() >= uint32_t(field->GetDamperMarkerCount()))
            continue;
        // The next marker in order, one tap at a time.
        field->TapDamperMarker(field->GetClickedCount());
        return;
    }
}

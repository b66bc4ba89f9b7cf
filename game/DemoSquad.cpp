/*
 * Keeps four slots in a column behind a moving carrier. Each step records the carrier's trail,
 * rebuilds the unit list from the slots, refills slots that have been empty long enough, places
 * the units on the trail and then steps them. The slots are the lasting record; units_ is a list
 * derived from them that callers index.
 */
#include "DemoSquad.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"

#include <algorithm>
#include <string>

namespace {

// The trail keeps a point every this many metres, and as many as the
// column's length needs.
constexpr float kTrailSpacing = 0.5f;
// 80 points at least 0.5 m apart span 39.5 m or more, which covers the last slot at 25 m. A longer
// column needs more points.
constexpr size_t kTrailPoints = 80;

float Distance(const Vector& a, const Vector& b)
{
    Vector d = a - b;
    d.w = 0.0f;
    return d.Length();
}

}  // namespace

DemoSquad::~DemoSquad()
{
    Clear();
}

int DemoSquad::Start(const Matrix& carrier)
{
    Clear();
    running_ = true;
    position_ = carrier.v[3];
    int made = 0;
    for (Slot& slot : slots_) {
        slot.generation = 0;
        slot.goneSince = -1.0f;
        if (MakeUnit(slot, SlotLocation(carrier, slot)))
            ++made;
    }
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "DemoSquad: %d units escort the convoy", made);
    return made;
}

// The slot changes only after Init has succeeded. A failed try keeps goneSince, so once the wait
// is over OnTick tries again on each step.
bool DemoSquad::MakeUnit(Slot& slot, const Matrix& location)
{
    auto* unit = new Unit();
    if (!unit->Init(int(slot.kind), false)) {
        delete unit;  // Init logged the missing template
        return false;
    }
    ++slot.generation;
    unit->SetLogName((std::string(slot.name) + "." + std::to_string(slot.generation)).c_str());
    if (Entity* entity = unit->GetEntity())
        entity->SetGlobalLocationMatrix(location);
    unit->UpdateShadow();
    slot.unit.Set(unit);
    slot.goneSince = -1.0f;
    units_.push_back(unit);
    return true;
}

void DemoSquad::RecordTrail(const Matrix& carrier)
{
    // A carrier that stands still adds nothing; otherwise equal points would push the useful trail
    // out of the list.
    if (!trail_.empty() && Distance(trail_.front().v[3], carrier.v[3]) < kTrailSpacing)
        return;
    trail_.push_front(carrier);
    if (trail_.size() > kTrailPoints)
        trail_.pop_back();
}

// Adds up the distances back along the trail and takes the first point at or past the slot's
// distance. With sums of 6.7 and 7.2, a slot 7 m behind stands at 7.2.
Matrix DemoSquad::SlotLocation(const Matrix& carrier, const Slot& slot) const
{
    float walked = 0.0f;
    Vector previous = carrier.v[3];
    for (const Matrix& point : trail_) {
        walked += Distance(previous, point.v[3]);
        previous = point.v[3];
        if (walked >= slot.behind) {
            Matrix at = point;
            at.v[3] = at.v[3] + at.v[0] * slot.aside;
            return at;
        }
    }
    // Not enough trail yet: straight back from where it begins.
    const Matrix& last = trail_.empty() ? carrier : trail_.back();
    Matrix at = last;
    // Only the part not yet walked is added: with 2 m of trail, a slot 7 m behind stands 5 m
    // straight back from the last point.
    at.v[3] = last.v[3] - last.v[2] * (slot.behind - walked) + last.v[0] * slot.aside;
    at.v[3].w = 1.0f;
    return at;
}

void DemoSquad::BeginStep()
{
    for (Slot& slot : slots_)
        if (auto* unit = dynamic_cast<Unit*>(slot.unit.Get())) {
            unit->ClearAbilityStates();
            unit->SetBeingRepaired(false);
        }
}

void DemoSquad::OnTick(const Matrix& carrier)
{
    if (!running_)
        return;
    RecordTrail(carrier);
    position_ = carrier.v[3];
    // The list is made again from the slots: an entity the scene lost is gone.
    units_.clear();
    for (Slot& slot : slots_)
        if (GameEntity* unit = slot.unit.Get(); unit && !unit->IsDestroyed())
            units_.push_back(unit);
    const float now = BattleClock::Seconds(BattleClock::GameplayNow());
    for (Slot& slot : slots_) {
        GameEntity* unit = slot.unit.Get();
        if (!unit || unit->IsDestroyed()) {
            // The first step without a unit only notes the time; a negative goneSince means that
            // no wait is running.
            if (slot.goneSince < 0.0f)
                slot.goneSince = now;
            else if (now - slot.goneSince >= kResendSeconds)
                MakeUnit(slot, SlotLocation(carrier, slot));
            continue;
        }
        if (Entity* entity = unit->GetEntity())
            entity->SetGlobalLocationMatrix(SlotLocation(carrier, slot));
    }
    // Stepping may destroy a unit (a burn), which leaves the list at once.
    for (Slot& slot : slots_)
        if (GameEntity* unit = slot.unit.Get(); unit && !unit->IsDestroyed())
            unit->Update();
}

// The tower and ray shot counts stay, so they run on over a restart.
void DemoSquad::Clear()
{
    for (Slot& slot : slots_) {
        if (GameEntity* unit = slot.unit.Get())
            if (Entity* entity = unit->GetEntity())
                entity->DeleteMe();
        slot.unit.Set(nullptr);
    }
    units_.clear();
    trail_.clear();
    running_ = false;
}

GameEntity* DemoSquad::GetUnit(int index) const
{
    return index >= 0 && index < int(units_.size()) ? units_[size_t(index)] : nullptr;
}

// OnTick steps the units through the slots, so erasing from units_ during a unit's Update does not
// disturb its loop.
void DemoSquad::RemoveUnit(GameEntity* unit)
{
    std::erase(units_, unit);
    // The wreck goes with its entity (the manager deletes it after the step).
    if (Entity* entity = unit ? unit->GetEntity() : nullptr)
        entity->DeleteMe();
}

uint32_t DemoSquad::GetInvestedResources() const
{
    uint32_t total = 0;
    for (const GameEntity* unit : units_)
        if (const auto* own = dynamic_cast<const Unit*>(unit))
            total += own->GetResourceValue();
    return total;
}

uint32_t DemoSquad::GetRemainingWorth() const
{
    uint32_t total = 0;
    if (gUnitFactory)
        for (const GameEntity* unit : units_)
            total += gUnitFactory->GetUnitValue(dynamic_cast<const Unit*>(unit));
    return total;
}

/*
 * Turns a list of bought units into one air drop. Start hands the landing schedule to the
 * regiment, and Update waits until the squad may move, derives the aircraft's position and heading
 * from the first and last entries, then creates the effect and its sound. After that the state
 * test stops Update early, so a group is placed once. Entries can become null when their units go,
 * which is why the list is compacted before its count or its elements are used.
 */
#include "game/regiment/UnitArrival.h"

#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/regiment/Regiment.h"

#include "core/base/GameConsole.h"
#include "core/math/Matrix.h"
#include "core/math/RandomGenerator.h"
#include "scene/kinds/SFXEntity.h"

#include <cmath>

UnitArrival::UnitArrival(Regiment& regiment) : regiment_(regiment)
{
}

UnitArrival::~UnitArrival()
{
    // The safe pointer reads null once the effect's entity is gone, so nothing is deleted twice.
    if (Entity* effect = effect_.Get())
        effect->DeleteMe();
}

void UnitArrival::AddUnit(Unit* unit)
{
    units_.Add(SafePointer<Unit>(unit));
}

void UnitArrival::RemoveUnit(const Unit* unit)
{
    // No break at the first match, because AddUnit lets the same unit in more than once. Slots are
    // only nulled here, so the list does not shift under the loop.
    for (SafePointer<Unit>& slot : units_)
        if (slot.Get() == unit)
            slot.Set(nullptr);
    RemoveEmptyEntries();
}

bool UnitArrival::IsEmpty() const
{
    // Tests the pointers, not the count, so a group whose units are all gone is empty even before
    // it is compacted.
    for (const SafePointer<Unit>& slot : units_)
        if (slot.Get())
            return false;
    return true;
}

Unit* UnitArrival::GetUnit(int index) const
{
    return index >= 0 && index < units_.Count() ? units_[index].Get() : nullptr;
}

void UnitArrival::RemoveEmptyEntries()
{
    CompactSafeList(units_);
}

void UnitArrival::Start()
{
    state_ = STATE_STARTED;
    // Must precede the test below, since the count still includes entries of units that are gone.
    // An empty group stays started and is ended by Update.
    RemoveEmptyEntries();
    if (!units_.IsEmpty())
        regiment_.ScheduleUnitDrops();
}

int UnitArrival::Update()
{
    if (!regiment_.CanMove())
        return 0;
    RemoveEmptyEntries();
    if (state_ != STATE_STARTED)
        return 0;
    if (units_.IsEmpty()) {
        state_ = STATE_ENDED;
        return 1;
    }

    // The aircraft stands over the first unit and comes in from 300 away:
    // along the column's line, or from a random side for a single unit.
    const Entity* first = units_[0].Get()->GetEntity();
    eye_ = first ? first->GetGlobalPosition() : Vector(0, 0, 0, 1);
    eye_.w = 1.0f;
    if (units_.Count() == 1) {
        // The upper 16 bits of the state become a fraction of a full turn, below 1. A state of
        // 0x40000000 gives 16384 / 65536 = 0.25, a quarter turn, so the direction is +X.
        const uint32_t state = gRandomGenerator.GetState();
        gRandomGenerator.Step();
        const double angle = double(state >> 16) / 65536.0 * 2.0 * M_PI;
        direction_ = Vector(float(std::sin(angle)), 0.0f, float(std::cos(angle)), 0.0f);
    } else {
        const Entity* last = units_[units_.Count() - 1].Get()->GetEntity();
        // Points from the last unit to the first. With the first at x = 10 and the last at x = 0
        // the direction is +X and the approach point lies at x = 310. Units on the same spot give
        // length 0 and fall back to +Z, which avoids a division by zero.
        Vector along = eye_ - (last ? last->GetGlobalPosition() : eye_);
        along.w = 0.0f;
        const float length = along.Length();
        direction_ = length > 0.0f ? along * (1.0f / length) : Vector(0, 0, 1, 0);
    }
    approach_ = eye_ + direction_ * kApproachDistance;
    approach_.w = 1.0f;

    Matrix look;
    look.LoadInverseLookAtLH(eye_, approach_, Vector(0, 1, 0, 0));
    Matrix turn;
    turn.LoadYRotation(-45.0f);
    Matrix location;
    Matrix::Multiply(location, look, turn);

    SFXEntity* effect = BattleEffects::CreateEffect(kAircraftEffect, nullptr, location);
    // A missing template is no error: the group still becomes placed, just without an aircraft.
    if (!effect && BattleEffects::TemplateExists(kAircraftEffect)) {
        // The template made something that is not an effect (deleted there).
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Unit Drop Sfx Error!");
        state_ = STATE_ENDED;
        return 1;
    }
    effect_.Set(effect);
    BattleEffects::PlaySound(kAircraftSound, effect);
    gBattleEventLog.Record("drop aircraft units=%d", units_.Count());
    if (units_.Count() >= 6)
        if (BattleHost* host = GetBattleHost())
            host->OnAchievementEvent(ACHIEVEMENT_EVENT_CONVOY_DROP, 0, units_.Count());
    state_ = STATE_PLACED;
    return 0;
}

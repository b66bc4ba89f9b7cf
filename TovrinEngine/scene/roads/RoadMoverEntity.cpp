/*
 * Moves an entity along flag-to-flag legs from a repeating game-clock callback. Each callback
 * turns elapsed time into road distance, Drive spends it leg by leg while ChooseNext picks the
 * following leg, and TakePose writes the pose. Flags are held through safe pointers, so the ends
 * of the leg are fetched again and checked for null before use; a leg that has lost an end or its
 * connection sends the mover through Restart.
 */
#include "scene/roads/RoadMoverEntity.h"

#include "core/reflection/ClassDescriptor.h"
#include "scene/EntityReferences.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/RoadMoverTemplate.h"
#include "scene/services/EntityClocks.h"
#include "scene/services/EntityScheduling.h"

namespace {

// Legs crossed in one drive at most (a drive longer than the road is cut).
constexpr int kMaxLegsPerDrive = 64;

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(RoadMoverEntity, "RoadMoverEntity", Entity)
{
    descriptor->AddProperty(MakeEntitySafePointerProperty("Start flag", &RoadMoverEntity::startFlag_, 0, ENTITY_FLAG));
}

RoadMoverEntity::RoadMoverEntity() = default;

void RoadMoverEntity::SetStartFlag(FlagEntity* flag)
{
    startFlag_.Set(flag);
}

FlagEntity* RoadMoverEntity::GetStartFlag() const
{
    return startFlag_.Get();
}

FlagEntity* RoadMoverEntity::GetLegStart() const
{
    return legStart_.Get();
}

FlagEntity* RoadMoverEntity::GetLegEnd() const
{
    return legEnd_.Get();
}

float RoadMoverEntity::GetSpeed() const
{
    const EntityTemplate* entityTemplate = GetTemplate();
    // The cast below holds only for this type; with no template or another kind the speed is 0 and
    // the mover stands still.
    if (!entityTemplate || !EntityTypeHierarchy::IsKindOf(entityTemplate->GetType(), ENTITY_ROAD_MOVER))
        return 0.0f;
    return static_cast<const RoadMoverTemplate*>(entityTemplate)->GetSpeed();
}

void RoadMoverEntity::OnInitialized()
{
    Entity::OnInitialized();
    // A replica is moved by its host's samples alone: driving it here too
    // would fight them.
    if (IsReplica())
        return;
    if (!Restart())
        return;
    lastDrive_ = GetEntityClockTime(ENTITYCLOCK_GAME);
    driving_ = true;
    ScheduleCallback(this, kDriveCallback, 0.0f, SCRIPTCALL_GAMETIME | SCRIPTCALL_REPEAT);
}

void RoadMoverEntity::OnScheduledCallback(uint32_t callbackId)
{
    if (callbackId != kDriveCallback) {
        Entity::OnScheduledCallback(callbackId);
        return;
    }
    const Time now = GetEntityClockTime(ENTITYCLOCK_GAME);
    float seconds = driving_ ? (now - lastDrive_).ToSeconds() : 0.0f;
    lastDrive_ = now;
    driving_ = true;
    // The negated test turns away a NaN as well as a clock that stood still or went back.
    if (!(seconds > 0.0f))
        return;
    // At speed 4, a stall of one second moves the mover by 1 rather than 4.
    if (seconds > kMaxStepSeconds)
        seconds = kMaxStepSeconds;
    Drive(seconds);
}

bool RoadMoverEntity::Restart()
{
    FlagEntity* start = startFlag_.Get();
    FlagEntity* first = start ? ChooseNext(start, nullptr) : nullptr;
    if (!first)
        return false;
    legStart_.Set(start);
    legEnd_.Set(first);
    previous_.Set(nullptr);
    distance_ = 0.0f;
    TakePose();
    return true;
}

// Sorts the neighbours into the way back and up to eight onward legs; further ones are ignored.
// With cameFrom null every neighbour counts as onward. The turn counter is shared by all forks
// this mover meets and advances only at a real choice: with three onward legs and a counter of 4,
// 4 % 3 = 1 takes the second.
FlagEntity* RoadMoverEntity::ChooseNext(FlagEntity* flag, const FlagEntity* cameFrom)
{
    FlagEntity* onward[8];
    int count = 0;
    FlagEntity* back = nullptr;
    for (int i = 0; i < flag->GetNeighbourCount(); ++i) {
        FlagEntity* neighbour = flag->GetNeighbour(i);
        if (!neighbour)
            continue;
        if (neighbour == cameFrom)
            back = neighbour;
        else if (count < int(sizeof(onward) / sizeof(onward[0])))
            onward[count++] = neighbour;
    }
    if (count == 0)
        return back;
    if (count == 1)
        return onward[0];
    return onward[forkTurns_++ % uint32_t(count)];
}

void RoadMoverEntity::Drive(float seconds)
{
    if ((!legStart_.Get() || !legEnd_.Get()) && !Restart())
        return;
    distance_ += GetSpeed() * seconds;
    // Several short legs can be crossed in one step: a distance of 9 over legs of 3 and 5 leaves
    // 6, then 1 on the third leg.
    for (int legs = 0; legs < kMaxLegsPerDrive; ++legs) {
        FlagEntity* from = legStart_.Get();
        FlagEntity* to = legEnd_.Get();
        // The connection may have gone since the last drive, even with both flags alive. Restart
        // drops the remaining distance, and if it fails the mover keeps its pose.
        if (!from || !to || !from->HasNeighbour(to)) {
            Restart();
            return;
        }
        const float length = from->GetNeighbourDistance(to);
        if (distance_ < length)
            break;
        FlagEntity* next = ChooseNext(to, from);
        if (!next) {
            // A dead end: the road starts again.
            Restart();
            return;
        }
        distance_ -= length;
        previous_.Set(from);
        legStart_.Set(to);
        legEnd_.Set(next);
    }
    TakePose();
}

void RoadMoverEntity::TakePose()
{
    FlagEntity* from = legStart_.Get();
    FlagEntity* to = legEnd_.Get();
    if (!from || !to)
        return;
    Matrix pose;
    from->GetGlobalPositionOnPath(to, distance_, pose, false, previous_.Get());
    SetGlobalLocationMatrix(pose);
}

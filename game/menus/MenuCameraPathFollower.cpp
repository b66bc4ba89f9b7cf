/*
 * SetPath clears all state and Start checks the whole route once, following neighbour 0 from flag
 * to flag. Advance then spends distance segment by segment, and Compute turns what is left into
 * the transform that GetPosition reads. previous_, current_ and next_ mark the place on the route,
 * and distance_ counts from current_. A path that SetPath refuses leaves all three empty, so
 * Advance does not move the point.
 */
#include "game/menus/MenuCameraPathFollower.h"

#include "scene/Entity.h"
#include "scene/roads/FlagEntity.h"

#include "core/base/GameConsole.h"

void MenuCameraPathFollower::SetPath(Entity* graph, FlagEntity* start)
{
    previous_.Set(nullptr);
    current_.Set(nullptr);
    next_.Set(nullptr);
    segmentLength_ = 0.0f;
    distance_ = 0.0f;
    transform_.LoadIdentity();
    looping_ = false;
    if (!graph)
        return;
    if (!start) {
        for (int i = 0; i < graph->GetChildrenCount() && !start; ++i)
            start = dynamic_cast<FlagEntity*>(graph->GetChild(i));
        if (!start)
            return;
    }
    if (start->GetParent() != graph) {
        gConsole.PrintErrorf(CHANNEL_GAME, "Starting flag %s must be a child of a given graph %s", start->GetName(),
                             graph->GetName());
        return;
    }
    if (!Start(start))
        gConsole.PrintErrorf(CHANNEL_GAME, "Graph %s is not a one-way path", graph->GetName());
}

bool MenuCameraPathFollower::Start(FlagEntity* start)
{
    looping_ = false;
    previous_.Set(nullptr);
    if (!start || start->GetNeighbourCount() != 1)
        return false;
    // p trails r by one flag, so q == p catches a route that turns straight back. A ring of two
    // flags fails the same test: from A, r is B, whose neighbour is A.
    FlagEntity* p = start;
    FlagEntity* r = start->GetNeighbour(0);
    while (r) {
        if (r == start) {
            looping_ = true;
            // On a ring the last flag comes before the start, so even the first segment has a
            // previous flag; on a chain it stays null.
            previous_.Set(p);
            break;
        }
        if (r->GetNeighbourCount() > 1)
            return false;
        FlagEntity* q = r->GetNeighbourCount() == 1 ? r->GetNeighbour(0) : nullptr;
        if (q == p)
            return false;
        p = r;
        r = q;
    }
    current_.Set(start);
    next_.Set(start->GetNeighbour(0));
    segmentLength_ = start->GetNeighbourDistance(0);
    distance_ = 0.0f;
    Compute(0.0f);
    return true;
}

void MenuCameraPathFollower::Advance(float x)
{
    distance_ += x;
    // One step may cross several flags. On a chain with segments 10 and 5 and distance_ at 8, a
    // step of 9 gives 17, then 7, then 2; the last flag's zero length forces one more pass into
    // the end case.
    while (distance_ >= segmentLength_) {
        FlagEntity* current = current_.Get();
        if (!current)
            return;
        FlagEntity* next = next_.Get();
        if (!next) {
            // The end of an open path: the point rests on the last flag.
            FlagEntity* before = previous_.Get();
            if (before && before->HasNeighbour(current))
                before->GetGlobalPositionOnPath(current, before->GetNeighbourDistance(current), transform_, false,
                                                nullptr);
            else
                transform_.v[3] = current->GetGlobalPosition();
            // Keeping the last flag here holds HasPath true, while the null current_ makes later
            // calls return with the transform unchanged.
            previous_.Set(current);
            current_.Set(nullptr);
            next_.Set(nullptr);
            segmentLength_ = 0.0f;
            return;
        }
        FlagEntity* after = next->GetNeighbourCount() > 0 ? next->GetNeighbour(0) : nullptr;
        distance_ -= segmentLength_;
        previous_.Set(current);
        current_.Set(next);
        next_.Set(after);
        segmentLength_ = after ? next->GetNeighbourDistance(after) : 0.0f;
    }
    if (current_.Get())
        Compute(distance_);
}

void MenuCameraPathFollower::Compute(float distance)
{
    if (FlagEntity* current = current_.Get())
        current->GetGlobalPositionOnPath(0, distance, transform_, false, previous_.Get());
}

Vector MenuCameraPathFollower::GetPosition() const
{
    return transform_.v[3];
}

bool MenuCameraPathFollower::HasPath() const
{
    return current_.Get() != nullptr || previous_.Get() != nullptr;
}

#pragma once
// TransporterRibbon: the way ahead of a level's transporter drawn by the
// scene's route ribbon entities (VKTPathRendererEntity). Each ribbon is given
// the transporter's way - from its start flag along each flag's first leg to
// the way's end - and is told every step where the transporter is, so that
// it shows the way still ahead and runs its signal on ahead of the
// transporter. It drives the ribbons through their script operations, as a
// level script would.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

class Entity;
class FlagEntity;

class TransporterRibbon {
public:
    // The legs joined, at most this many (a way that runs round a loop stops
    // where it meets itself).
    static constexpr int kMaxLegs = 64;

    // Builds every ribbon of the scene along the way from the start flag;
    // answers how many ribbons it drives (0: none, or a way without a leg).
    int Build(FlagEntity* startFlag);
    // The transporter's position: the first call places it on the way, later
    // ones follow it.
    void Follow(const Vector& position);
    // The transporter went back to its start: the next call places it again.
    void Unplace() { placed_ = false; }
    void Clear();
    int GetRibbonCount() const { return ribbons_.Count(); }

private:
    DynArray<SafePointer<Entity>> ribbons_;
    Vector heading_ = Vector(0, 0, 1, 0);
    bool placed_ = false;
};

#pragma once
// MenuCameraPathFollower: a point that travels along a one-way path of flag
// entities (a chain or a ring of flags each leading to the next), which the
// menu root's camera follows while the main-menu scene is shown. A ring is
// followed without end; at the end of a chain the point stays on the last
// flag.
//
// Application thread only.

#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"

class Entity;
class FlagEntity;

class MenuCameraPathFollower {
public:
    // Resets, then starts at the flag (null: the graph's first flag child).
    // Errors are logged: a flag that is not the graph's child, a graph that
    // is no one-way path. Without a graph it only resets.
    void SetPath(Entity* graph, FlagEntity* start);
    // The one-way check and the start; false when the flags branch or turn back.
    bool Start(FlagEntity* start);
    void Advance(float distance);
    // The camera's position (the transform's translation row).
    Vector GetPosition() const;
    bool HasPath() const;
    bool IsLooping() const { return looping_; }

private:
    void Compute(float distance);

    SafePointer<FlagEntity> previous_;
    SafePointer<FlagEntity> current_;
    SafePointer<FlagEntity> next_;
    float segmentLength_ = 0.0f;
    float distance_ = 0.0f;
    Matrix transform_;
    bool looping_ = false;
};

#pragma once
// The records of one road leg: FlagEntityConnection leads from the flag that
// owns it to a destination flag, through optional interior control points
// that turn the straight leg into a chain of Catmull-Rom pieces. Points are
// in the local space of the flags' parent (the graph). Lengths and the
// Distance of every control point are derived (FlagEntity::
// RecalculateConnections) and stored with the scene, so that walking a leg
// needs no recomputation.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class ClassDescriptor;
class FlagEntity;

// One interior point of a leg: "Position" (three floats) and "Distance", the
// road length from the leg's start flag to it.
class FlagEntityConnectionControlPoint : public RTTIPropertiesBase {
public:
    FlagEntityConnectionControlPoint() = default;
    FlagEntityConnectionControlPoint(const Vector& position, float distance)
        : position_(position.x, position.y, position.z), distance_(distance)
    {
    }

    TOVRIN_REFLECTED_CLASS(FlagEntityConnectionControlPoint)

    // The position as a point (w = 1).
    Vector GetPoint() const { return Vector(position_.x, position_.y, position_.z, 1.0f); }
    void SetPosition(const Vector& position) { position_ = Vector3(position.x, position.y, position.z); }
    float GetDistance() const { return distance_; }
    void SetDistance(float distance) { distance_ = distance; }

private:
    Vector3 position_;
    float distance_ = 0.0f;
};

// One outgoing leg of a flag.
class FlagEntityConnection : public RTTIPropertiesBase {
public:
    FlagEntityConnection() = default;

    TOVRIN_REFLECTED_CLASS(FlagEntityConnection)

    // Empty once the destination flag has been destroyed.
    FlagEntity* GetDestination() const;
    void SetDestination(FlagEntity* destination);

    int GetControlPointCount() const { return controlPoints_.Count(); }
    const FlagEntityConnectionControlPoint& GetControlPoint(int index) const { return controlPoints_[index]; }
    DynArray<FlagEntityConnectionControlPoint>& GetControlPoints() { return controlPoints_; }
    const DynArray<FlagEntityConnectionControlPoint>& GetControlPoints() const { return controlPoints_; }
    // Appends an interior point (its Distance is set by the next recalculation).
    void AddControlPoint(const Vector& position)
    {
        controlPoints_.Add(FlagEntityConnectionControlPoint(position, 0.0f));
    }

    float GetLength() const { return length_; }
    void SetLength(float length) { length_ = length; }

    // Key of this leg in the arc-length cache; -1 = none yet.
    int32_t& CacheId() { return cacheId_; }
    int32_t GetCacheId() const { return cacheId_; }

    // Back to a fresh record: no destination, no points, Length 0, no cache key.
    void Clear();

private:
    SafePointer<FlagEntity> destination_;
    DynArray<FlagEntityConnectionControlPoint> controlPoints_;
    float length_ = 0.0f;
    int32_t cacheId_ = -1;
};

#pragma once
// FlagEntity: one node of a road (entity type 2, ENTITY_FLAG). A flag is a
// child of a GraphEntity; its position is the translation of its local
// matrix, so flags and control points live in the graph's local space. It
// owns its outgoing legs (FlagEntityConnection.h); gameplay walks units along
// a leg by asking the start flag for the pose at a road distance, and for the
// road distance nearest to a point.
//
// Model of a leg. With no control points a leg is the straight segment from
// this flag S to the destination E. With control points C0..Cn-1 it is n+1
// Catmull-Rom pieces S-C0, C0-C1, ..., Cn-1-E. The outer tangents come from
// the road around the leg: the point before S is taken from the flag the
// walker came from (the "previous flag"), the point after E from the road
// that continues past the destination, so that consecutive legs join
// smoothly. A piece is walked at constant speed through its arc-length table
// (ArcLengthCache.h).
//
// Poses given out and points taken in are in world space (the graph's global
// matrix is applied). Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "scene/Entity.h"
#include "scene/roads/FlagEntityConnection.h"

#include <cstdint>

class FlagEntity : public Entity {
public:
    FlagEntity();
    // Releases every leg (destination references and control points).
    ~FlagEntity() override;

    TOVRIN_REFLECTED_CLASS(FlagEntity)
    // Legs to destroyed flags are dropped before the flag is written.
    uint32_t SerializeToBuffer(uint8_t* buffer, uint32_t flags) const override;
    // The base behaviour, then the local box becomes the template's
    // "Static bounding box" (the marker box, scaled by the flag's "Size").
    void UpdateBlockRenderingMask() override;

    // The flag's position in its parent's space (w = 1).
    Vector GetPosition() const;

    // --- neighbours (script operations) -------------------------------------------
    int GetNeighbourCount() const { return connections_.Count(); }
    // Null for an index out of range or a destroyed destination.
    FlagEntity* GetNeighbour(int index) const;
    // Length of the leg to that flag / of that leg; 0 when there is none.
    float GetNeighbourDistance(const FlagEntity* neighbour) const;
    float GetNeighbourDistance(int index) const;
    bool HasNeighbour(const FlagEntity* flag) const { return FindConnection(flag) != nullptr; }

    // --- walking a leg (script operations) ------------------------------------------
    // The world pose at distance along the leg to neighbour (or leg index):
    // rows right, up, forward (the road's direction), position. The distance
    // is clamped to [0, Length], or wrapped into it with loop. previous: the
    // flag the walker came from (shapes the first piece); may be null. The
    // identity matrix when there is no such leg.
    void GetGlobalPositionOnPath(const FlagEntity* neighbour, float distance, Matrix& out, bool loop,
                                 const FlagEntity* previous) const;
    void GetGlobalPositionOnPath(int index, float distance, Matrix& out, bool loop, const FlagEntity* previous) const;
    // The road distance along the leg whose point is nearest to the world
    // point (a projection on straight legs); 0 when there is no such leg.
    float GetPathPositionNearestToGlobalPoint(const FlagEntity* neighbour, const Vector& point,
                                              const FlagEntity* previous) const;
    float GetPathPositionNearestToGlobalPoint(int index, const Vector& point, const FlagEntity* previous) const;

    // --- editing legs -----------------------------------------------------------------
    // Appends a leg to destination unless one exists. When the destination
    // already has a leg back here, the new leg is that one reversed (points in
    // reverse order, Distances measured from this end, same Length).
    void AddConnection(FlagEntity* destination);
    FlagEntityConnection* FindConnection(const FlagEntity* destination);
    const FlagEntityConnection* FindConnection(const FlagEntity* destination) const;
    FlagEntityConnection* GetConnection(int index)
    {
        return index >= 0 && index < connections_.Count() ? &connections_[index] : nullptr;
    }
    const FlagEntityConnection* GetConnection(int index) const
    {
        return index >= 0 && index < connections_.Count() ? &connections_[index] : nullptr;
    }
    // The last leg takes the removed one's place (order is not kept).
    void RemoveConnectionAt(int index);
    void RemoveDeadConnections();
    // Dead legs removed; Length and control-point Distances recomputed.
    void RecalculateConnections();

    // --- values the graph keeps (GraphEntity) ----------------------------------------------
    int32_t GetIncomingCount() const { return incomingCount_; }
    void SetIncomingCount(int32_t count) { incomingCount_ = count; }
    float GetDistanceFromRoot() const { return distanceFromRoot_; }
    void SetDistanceFromRoot(float distance) { distanceFromRoot_ = distance; }
    FlagEntity* GetFirstPredecessor() const;
    void SetFirstPredecessor(FlagEntity* flag);

    // --- the geometry of a leg (shared with the graph's drawing) --------------------------------
    // The last point of the leg before it reaches its destination: its last
    // control point, or the start flag's position.
    static Vector PointBeforeEnd(const FlagEntity* start, const FlagEntityConnection& connection);
    // The first point after the start: its first control point, or the
    // destination's position (false, nothing written, when the destination is gone).
    static bool PointAfterStart(const FlagEntityConnection& connection, Vector& out);
    // The point after the end of the leg to destination: taken from the road
    // that continues past it (a flag with two legs, one back here, or a flag
    // with one leg elsewhere). False, out = the destination's position, when
    // the road does not continue.
    bool FindContinuationPoint(const FlagEntity* destination, Vector& out) const;
    // The four Catmull-Rom points of piece k (-1 .. n-1) of a leg from S to E
    // with control points cps; before = the point before S, after = the point after E.
    static void GetPiecePoints(const Vector& start, const Vector& end, const Vector& before, const Vector& after,
                               const DynArray<FlagEntityConnectionControlPoint>& cps, int piece, Vector out[4]);

private:
    int FindConnectionIndex(const FlagEntity* destination) const;
    // The point before S for a walker coming from previous.
    Vector FindPreviousPoint(const FlagEntity* previous) const;
    void ComputePose(const FlagEntityConnection& connection, float distance, Matrix& out, bool loop,
                     const FlagEntity* previous) const;
    float ComputeNearestDistance(const FlagEntityConnection& connection, const Vector& point,
                                 const FlagEntity* previous) const;

    DynArray<FlagEntityConnection> connections_;
    int32_t incomingCount_ = 0;
    float distanceFromRoot_ = 0.0f;
    SafePointer<FlagEntity> firstPredecessor_;
};

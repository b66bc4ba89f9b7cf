/*
 * Implements road flags: nodes joined by directed legs that are straight or bend through control
 * points, with queries that turn a road distance into a pose and a point into a road distance.
 * RecalculateConnections measures each leg and stores the distance of each control point; the
 * queries rely on those numbers, so it has to run after flags or control points move. Both queries
 * work in the flag's parent space, extend the curve with points from the neighbouring legs so that
 * it runs on through the flags, and convert to or from global space at the edge. Curved poses also
 * use the shared ArcLengthCache.
 */
#include "scene/roads/FlagEntity.h"

#include "core/math/CatmullRom.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityReferences.h"
#include "scene/EntityTemplate.h"
#include "scene/roads/ArcLengthCache.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples per piece when a leg's length is measured.
constexpr int kLengthSamples = 15;

// Forces w to 1, so that the difference of two such points has w 0 and is a plain direction.
Vector AsPoint(const Vector& v)
{
    return Vector(v.x, v.y, v.z, 1.0f);
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

}  // namespace

// --- records ----------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(FlagEntityConnectionControlPoint, "FlagEntityConnectionControlPoint", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR3>("Position", &FlagEntityConnectionControlPoint::position_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Distance", &FlagEntityConnectionControlPoint::distance_));
}

// The cache id gets no property: it is only a key into the tables of the running process and means
// nothing once loaded elsewhere.
TOVRIN_CLASS_DESCRIPTOR(FlagEntityConnection, "FlagEntityConnection", ReflectionRoot)
{
    descriptor->AddProperty(
        MakeEntitySafePointerProperty("Destination", &FlagEntityConnection::destination_, 0, ENTITY_FLAG));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Control points", &FlagEntityConnection::controlPoints_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Length", &FlagEntityConnection::length_));
}

FlagEntity* FlagEntityConnection::GetDestination() const
{
    return destination_.Get();
}

void FlagEntityConnection::SetDestination(FlagEntity* destination)
{
    destination_.Set(destination);
}

void FlagEntityConnection::Clear()
{
    destination_.Set(nullptr);
    controlPoints_.Release();
    length_ = 0.0f;
    // Ids are handed out from 1 upwards, so -1 matches no slot and the next curved pose refills
    // its table.
    cacheId_ = -1;
}

// --- the flag ---------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(FlagEntity, "FlagEntity", Entity)
{
    // No creator: flags are made by their template.
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Connections", &FlagEntity::connections_));
}

FlagEntity::FlagEntity() = default;

FlagEntity::~FlagEntity()
{
    connections_.Release();
}

// Although const, this can change the flag: dropping dead legs may reorder the rest, so a leg
// index held across a save may point to another leg.
uint32_t FlagEntity::SerializeToBuffer(uint8_t* buffer, uint32_t flags) const
{
    // A leg whose destination was destroyed would be written as a reference
    // to nothing; saving is where such legs are dropped.
    const_cast<FlagEntity*>(this)->RemoveDeadConnections();
    return Entity::SerializeToBuffer(buffer, flags);
}

void FlagEntity::UpdateBlockRenderingMask()
{
    Entity::UpdateBlockRenderingMask();
    if (const EntityTemplate* flagTemplate = GetTemplate())
        SetLocalBoundingBox(flagTemplate->GetStaticBoundingBox());
}

// The position is relative to the parent. The leg code combines the positions of both ends without
// converting them, so connected flags are expected to share one parent space.
Vector FlagEntity::GetPosition() const
{
    return AsPoint(GetLocalPosition());
}

FlagEntity* FlagEntity::GetFirstPredecessor() const
{
    return firstPredecessor_.Get();
}

void FlagEntity::SetFirstPredecessor(FlagEntity* flag)
{
    firstPredecessor_.Set(flag);
}

// --- neighbours ----------------------------------------------------------------------------------

FlagEntity* FlagEntity::GetNeighbour(int index) const
{
    const FlagEntityConnection* connection = GetConnection(index);
    return connection ? connection->GetDestination() : nullptr;
}

// Returns 0 both for an unknown neighbour and for a leg of no length; a caller that must tell them
// apart has to look for the connection itself.
float FlagEntity::GetNeighbourDistance(const FlagEntity* neighbour) const
{
    const FlagEntityConnection* connection = FindConnection(neighbour);
    return connection ? connection->GetLength() : 0.0f;
}

float FlagEntity::GetNeighbourDistance(int index) const
{
    const FlagEntityConnection* connection = GetConnection(index);
    return connection ? connection->GetLength() : 0.0f;
}

int FlagEntity::FindConnectionIndex(const FlagEntity* destination) const
{
    // Without this test, null would match a leg whose destination has been destroyed.
    if (!destination)
        return -1;
    for (int i = 0; i < connections_.Count(); ++i)
        if (connections_[i].GetDestination() == destination)
            return i;
    return -1;
}

FlagEntityConnection* FlagEntity::FindConnection(const FlagEntity* destination)
{
    const int index = FindConnectionIndex(destination);
    return index >= 0 ? &connections_[index] : nullptr;
}

const FlagEntityConnection* FlagEntity::FindConnection(const FlagEntity* destination) const
{
    const int index = FindConnectionIndex(destination);
    return index >= 0 ? &connections_[index] : nullptr;
}

// --- editing ----------------------------------------------------------------------------------------

void FlagEntity::AddConnection(FlagEntity* destination)
{
    if (!destination || FindConnection(destination))
        return;
    // Exactly the needed capacity: flags hold few legs and many flags exist.
    connections_.Reserve(connections_.Count() + 1);
    FlagEntityConnection& added = connections_.AddDefault();

    // When the destination already has a leg back to this flag, the new leg takes over its shape
    // reversed, so both directions follow the same road. Otherwise no length is set here and
    // RecalculateConnections has to measure the leg.
    if (const FlagEntityConnection* back = destination->FindConnection(this)) {
        const float length = back->GetLength();
        added.SetLength(length);
        const DynArray<FlagEntityConnectionControlPoint>& source = back->GetControlPoints();
        DynArray<FlagEntityConnectionControlPoint>& points = added.GetControlPoints();
        points.Reserve(source.Count());
        // Points are copied last to first and each distance is counted from the other end. With
        // length 10 and points A at 2 and B at 7, the new leg gets B at 3 and A at 8, again in
        // ascending order.
        for (int i = source.Count() - 1; i >= 0; --i)
            points.Add(FlagEntityConnectionControlPoint(source[i].GetPoint(), length - source[i].GetDistance()));
    }
    added.SetDestination(destination);
}

// Fills the gap with the last leg instead of shifting the others, so the order of legs is not kept
// and the former last leg takes over the removed index. An index out of range is ignored.
void FlagEntity::RemoveConnectionAt(int index)
{
    if (index < 0 || index >= connections_.Count())
        return;
    const int last = connections_.Count() - 1;
    if (index != last)
        connections_[index] = connections_[last];
    connections_[last].Clear();
    connections_.Resize(last);
}

void FlagEntity::RemoveDeadConnections()
{
    // Walking backwards keeps the swap in RemoveConnectionAt correct: the leg moved into the gap
    // comes from a higher index and has already been checked. Going forwards would skip it.
    for (int i = connections_.Count() - 1; i >= 0; --i)
        if (!connections_[i].GetDestination())
            RemoveConnectionAt(i);
}

// Picks the four spline points of one piece; the curve runs from out[1] to out[2], and the outer
// two only shape it. Pieces are numbered from -1, the one leaving the start flag, to n - 1, the
// one reaching the end. With two control points, piece -1 is before, start, C0, C1; piece 0 is
// start, C0, C1, end; piece 1 is C0, C1, end, after.
void FlagEntity::GetPiecePoints(const Vector& start, const Vector& end, const Vector& before, const Vector& after,
                                const DynArray<FlagEntityConnectionControlPoint>& cps, int piece, Vector out[4])
{
    const int n = cps.Count();
    const int k = piece;
    out[0] = k < 0 ? before : (k == 0 ? start : cps[k - 1].GetPoint());
    out[1] = k < 0 ? start : cps[k].GetPoint();
    out[2] = k < n - 1 ? cps[k + 1].GetPoint() : end;
    out[3] = k < n - 2 ? cps[k + 2].GetPoint() : (k == n - 2 ? end : after);
}

void FlagEntity::RecalculateConnections()
{
    // The loop below uses each destination without a null check, so dead legs have to go first.
    RemoveDeadConnections();
    const Vector start = GetPosition();
    for (FlagEntityConnection& connection : connections_) {
        const Vector end = connection.GetDestination()->GetPosition();
        DynArray<FlagEntityConnectionControlPoint>& cps = connection.GetControlPoints();
        // Changed points make any cached arc-length table of the leg stale.
        connection.CacheId() = -1;
        const int n = cps.Count();
        if (n == 0) {
            connection.SetLength((end - start).Length());
            continue;
        }
        float length = 0.0f;
        for (int k = -1; k <= n - 1; ++k) {
            // Measured with the leg's own ends as outer neighbours.
            Vector p[4];
            GetPiecePoints(start, end, start, end, cps, k, p);
            Vector previous = p[1];
            for (int i = 1; i <= kLengthSamples; ++i) {
                const Vector sample = CatmullRom(p[0], p[1], p[2], p[3], float(i) / float(kLengthSamples));
                length += previous.Distance(sample);
                previous = sample;
            }
            // At the end of piece k the running sum is the road distance of control point k + 1.
            // Pieces of length 3, 4 and 3 store 3 and 7 on the two control points, and the last
            // piece only completes the leg's length of 10.
            if (k < n - 1)
                cps[k + 1].SetDistance(length);
        }
        connection.SetLength(length);
    }
}

// --- the road around a leg -----------------------------------------------------------------------------

Vector FlagEntity::PointBeforeEnd(const FlagEntity* start, const FlagEntityConnection& connection)
{
    const int n = connection.GetControlPointCount();
    return n > 0 ? connection.GetControlPoint(n - 1).GetPoint() : start->GetPosition();
}

// Gives the first point the road passes after leaving the leg's start flag. On false, out is
// untouched, which lets FindContinuationPoint keep its default.
bool FlagEntity::PointAfterStart(const FlagEntityConnection& connection, Vector& out)
{
    if (connection.GetControlPointCount() > 0) {
        out = connection.GetControlPoint(0).GetPoint();
        return true;
    }
    const FlagEntity* destination = connection.GetDestination();
    if (!destination)
        return false;
    out = destination->GetPosition();
    return true;
}

// Gives the point the road came through before this flag, so that the curve enters the leg in the
// direction of arrival. With no previous flag, or one without a leg to here, the flag's own
// position stands in.
Vector FlagEntity::FindPreviousPoint(const FlagEntity* previous) const
{
    if (previous)
        if (const FlagEntityConnection* incoming = previous->FindConnection(this))
            return PointBeforeEnd(previous, *incoming);
    return GetPosition();
}

bool FlagEntity::FindContinuationPoint(const FlagEntity* destination, Vector& out) const
{
    // Set first, so out is usable even when the result is false; ComputePose and
    // ComputeNearestDistance ignore the result for that reason.
    out = destination->GetPosition();
    const FlagEntityConnection* continuation = nullptr;
    const int count = destination->GetNeighbourCount();
    // The road only continues where the way on is unambiguous: of two legs, the one that does not
    // lead back here, or a single leg that leads elsewhere. At a junction of three or more legs
    // the curve simply ends at the destination.
    if (count == 2) {
        if (destination->GetNeighbour(0) == this)
            continuation = destination->GetConnection(1);
        else if (destination->GetNeighbour(1) == this)
            continuation = destination->GetConnection(0);
    } else if (count == 1 && destination->GetNeighbour(0) != this) {
        continuation = destination->GetConnection(0);
    }
    return continuation && PointAfterStart(*continuation, out);
}

// --- the pose at a distance -------------------------------------------------------------------------------

void FlagEntity::GetGlobalPositionOnPath(const FlagEntity* neighbour, float distance, Matrix& out, bool loop,
                                         const FlagEntity* previous) const
{
    const FlagEntityConnection* connection = FindConnection(neighbour);
    if (!connection) {
        out = Matrix::ONE;
        return;
    }
    ComputePose(*connection, distance, out, loop, previous);
}

void FlagEntity::GetGlobalPositionOnPath(int index, float distance, Matrix& out, bool loop,
                                         const FlagEntity* previous) const
{
    const FlagEntityConnection* connection = GetConnection(index);
    // An index can reach a leg whose destination is gone, and ComputePose dereferences it. The
    // overload taking a flag needs no such test, since FindConnection only matches a live
    // destination.
    if (!connection || !connection->GetDestination()) {
        out = Matrix::ONE;
        return;
    }
    ComputePose(*connection, distance, out, loop, previous);
}

void FlagEntity::ComputePose(const FlagEntityConnection& connection, float distance, Matrix& out, bool loop,
                             const FlagEntity* previous) const
{
    const FlagEntity* destination = connection.GetDestination();
    const Vector start = GetPosition();
    const Vector end = destination->GetPosition();
    const Vector before = FindPreviousPoint(previous);
    Vector after;
    FindContinuationPoint(destination, after);

    const float length = connection.GetLength();
    float d = distance;
    if (length <= 0.0f)
        d = 0.0f;  // a leg of no length: every distance is its start
    else if (loop)
        d = std::fmod(std::max(d, 0.0f), length);
    else
        d = std::clamp(d, 0.0f, length);

    Vector position;
    Vector direction;
    const DynArray<FlagEntityConnectionControlPoint>& cps = connection.GetControlPoints();
    const int n = cps.Count();
    if (n == 0) {
        const Vector span = AsPoint(end) - AsPoint(start);
        const float spanLength = span.Length();
        position = length > 0.0f ? start + span * (d / length) : start;
        // A leg whose flags coincide has no direction of its own: face +z.
        direction = spanLength > 0.0f ? span * (1.0f / spanLength) : Vector::UNITZ;
    } else {
        // o = the number of control points not beyond d.
        int o = 0;
        // Control points at 3 and 7 on a leg of 10 with d = 5 give o = 1, the stretch from 3 to 7
        // and u = 0.5 on piece 0. A distance exactly on a control point begins the next piece.
        while (o < n && cps[o].GetDistance() <= d)
            ++o;
        const float from = o > 0 ? cps[o - 1].GetDistance() : 0.0f;
        const float to = o < n ? cps[o].GetDistance() : length;
        const float span = to - from;
        // A share of the piece is used rather than a length because the end pieces were measured
        // with other outer neighbours than the pose uses, so their real length may differ.
        const float u = span > 0.0f ? Clamp01((d - from) / span) : 0.0f;

        Vector p[4];
        GetPiecePoints(start, end, before, after, cps, o - 1, p);
        // A miss stores a new id in the leg even though this query is const; without that, the
        // next frame would miss again.
        int32_t& cacheId = const_cast<FlagEntityConnection&>(connection).CacheId();
        const float* table = ArcLengthCache::Get().GetTable(cacheId, o - 1, p);
        float t = u;
        // Inverts the table: finds the first entry that reaches u and interpolates linearly from
        // the one before. If entry 7 is 0.48 and entry 8 is 0.56, u = 0.5 lies a quarter of the
        // way, so t = 7.25 / 15, about 0.483. The divisor must match the sampling in FillTable.
        for (int i = 1; i < ArcLengthCache::kTableSize; ++i) {
            if (table[i] >= u) {
                const float step = table[i] - table[i - 1];
                const float within = step > 0.0f ? (u - table[i - 1]) / step : 0.0f;
                t = (within + float(i - 1)) / 15.0f;
                break;
            }
        }
        position = CatmullRom(p[0], p[1], p[2], p[3], t);
        direction = CatmullRomTangent(p[0], p[1], p[2], p[3], t);
    }
    position = AsPoint(position);
    // Only the direction of the tangent matters here, not its length: the target just has to lie
    // ahead on the road for the pose to face along it.
    Vector target = position + Vector(direction.x, direction.y, direction.z, 0.0f);
    out.LoadInverseLookAtLH(position, target, Vector(0, 1, 0, 0));
    if (const Entity* parent = GetParent())
        out.Mul(parent->GetGlobalLocationMatrix(), out);
}

// --- the nearest distance -------------------------------------------------------------------------------

float FlagEntity::GetPathPositionNearestToGlobalPoint(const FlagEntity* neighbour, const Vector& point,
                                                      const FlagEntity* previous) const
{
    const FlagEntityConnection* connection = FindConnection(neighbour);
    return connection ? ComputeNearestDistance(*connection, point, previous) : 0.0f;
}

float FlagEntity::GetPathPositionNearestToGlobalPoint(int index, const Vector& point, const FlagEntity* previous) const
{
    const FlagEntityConnection* connection = GetConnection(index);
    if (!connection || !connection->GetDestination())
        return 0.0f;
    return ComputeNearestDistance(*connection, point, previous);
}

float FlagEntity::ComputeNearestDistance(const FlagEntityConnection& connection, const Vector& point,
                                         const FlagEntity* previous) const
{
    Vector query = AsPoint(point);
    // The flags' positions are in parent space, so the global point is brought there before
    // anything is compared.
    if (const Entity* parent = GetParent())
        query.TransformPoint(parent->GetInversedGlobalLocationMatrix());

    const FlagEntity* destination = connection.GetDestination();
    const Vector start = GetPosition();
    const Vector end = destination->GetPosition();
    const float length = connection.GetLength();
    const DynArray<FlagEntityConnectionControlPoint>& cps = connection.GetControlPoints();
    const int n = cps.Count();

    if (n == 0) {
        // The projection onto the straight leg, as a road distance that the
        // pose query maps back to the projected point.
        const Vector span = AsPoint(end) - AsPoint(start);
        const float span2 = span.Length2();
        if (span2 <= 0.0f || length <= 0.0f)
            return 0.0f;
        // For a leg from (0, 0, 0) to (10, 0, 0) and a query at (4, 3, 0), t is 40 / 100 = 0.4.
        // Points beyond either flag clamp to that flag.
        const float t = Clamp01((query - start).Dot3(span) / span2);
        return std::clamp(t * length, 0.0f, length);
    }

    // Q, S, C0..Cn-1, E, N: piece i runs from entry i to entry i + 1.
    const Vector before = FindPreviousPoint(previous);
    Vector after;
    FindContinuationPoint(destination, after);
    auto entry = [&](int i) -> Vector {
        if (i == 0)
            return before;
        if (i == 1)
            return start;
        if (i <= n + 1)
            return cps[i - 2].GetPoint();
        return i == n + 2 ? end : after;
    };

    float bestDistance2 = 3.4028235e38f;
    float result = 0.0f;
    // Piece i here is piece i - 2 in GetPiecePoints. With two control points, i runs from 1 to 3,
    // and the last piece reads entries 2 to 5: C0, C1, end and after.
    for (int i = 1; i <= n + 1; ++i) {
        const CatmullRomClosestPoint closest =
            ClosestPointOnCatmullRom(query, entry(i - 1), entry(i), entry(i + 1), entry(i + 2));
        const float distance2 = closest.point.Distance2(query);
        // Squared distances are enough for comparing. The strict test keeps the earlier piece when
        // two are equally near.
        if (distance2 < bestDistance2) {
            bestDistance2 = distance2;
            // Adds the road distance at which the piece starts: 0 for the first, otherwise that of
            // the control point it leaves. With control points at 3 and 7, a hit 1.5 into piece 3
            // gives 8.5.
            result = closest.length + (i >= 2 ? cps[i - 2].GetDistance() : 0.0f);
        }
    }
    return result;
}

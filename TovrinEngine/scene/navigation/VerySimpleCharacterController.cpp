/*
 * Moves a sphere that stands for an entity, either directly or along a path found on the walk map.
 * A direct move lifts the sphere, gathers nearby triangles and move constraints into contacts_,
 * sweeps the sphere through them, settles it down again and places the entity. Sweep reads
 * whatever contacts_ holds, so a gather around the current position has to come first. MoveToPoint
 * and TestReachability start a search that Tick carries on in slices, smooths and, for a move,
 * follows. position_ is the sphere's centre; the entity stands at position_ - offset_.
 */
#include "scene/navigation/VerySimpleCharacterController.h"

#include "scene/Entity.h"
#include "scene/EntityLayers.h"
#include "scene/EntityManager.h"
#include "scene/EntitySeenSet.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/camera/GameTimeSource.h"

#include <algorithm>
#include <cmath>

namespace {

// Directions shorter than this never hit anything.
constexpr float kMinimumDirection2 = 1e-7f;
// Guards the divisions in SweepSphere: a motion this close to parallel with a face or an edge gets
// no meeting time from it.
constexpr float kParallel = 1e-7f;
// The sphere stops this short of a contact.
constexpr float kContactGap = 0.001f;
// A sweep ends when this little is left, or when it hits head-on.
constexpr float kSweepDone = 1e-5f;
// A cosine: 0.99 is about 8 degrees off the normal.
constexpr float kHeadOn = 0.99f;
// A squared length, so slides up to 0.01 long are dropped.
constexpr float kShortestSlide2 = 1e-4f;
// Ground below this slope (N . up) is stood on.
constexpr float kStandingSlope = 0.5f;
// Moves are swept in steps of this many radii.
constexpr float kSweepStepRadii = 0.3f;
// Path following moves in steps of more than this.
constexpr float kPathEpsilon = 0.01f;
// A path search runs on while the old path is followed for this long.
constexpr float kFollowWhileSearching = 0.3f;
// The path's Gaussian of 3.2 points; turns sharper than this keep their corners.
constexpr float kSmoothWeight = 0.12466946f;
// Twice the squared width: 2 * 3.2 * 3.2 = 20.48.
constexpr float kSmoothSpread = 20.48f;
// At 9 points away the weight has fallen to about 2 percent of the centre's.
constexpr int kSmoothReach = 9;
// Compared with a dot product of unnormalised differences, so it depends on the spacing of the
// points as well as on the angle.
constexpr float kSharpTurn = -0.3f;

// The box triangle table: corners numbered by bits (1 max x, 2 max y, 4 max z).
constexpr int kBoxTriangles[12][3] = {{0, 1, 3}, {0, 3, 2}, {1, 5, 7}, {1, 7, 3}, {4, 7, 5}, {4, 6, 7},
                                      {0, 2, 4}, {2, 6, 4}, {2, 3, 7}, {2, 7, 6}, {0, 4, 1}, {4, 5, 1}};

// Borrowed, not owned: whoever installs a source or a debug view must remove it before destroying
// it. Both are shared by all controllers.
CharacterContactSource* gContactSource = nullptr;
CharacterPathDebug* gPathDebug = nullptr;
bool gPathDebugEnabled = false;
// Shared by all controllers and emptied at each gather that searches the grid, so two gathers must
// not overlap.
EntitySeenSet gSeen;

Vector Point(const Vector& v)
{
    return Vector(v.x, v.y, v.z, 1.0f);
}

Vector Direction(const Vector& v)
{
    return Vector(v.x, v.y, v.z, 0.0f);
}

// A zero vector stays zero instead of dividing by zero; SweepSphere then reports no hit for it.
Vector Normalised(const Vector& v)
{
    Vector n = Direction(v);
    const float length = n.Length();
    return length > 0.0f ? n * (1.0f / length) : Vector(0, 0, 0, 0);
}

// Signed: positive on the side the normal points to. It is a true distance only for a plane with a
// unit normal.
float PlaneDistance(const Vector& plane, const Vector& point)
{
    return plane.x * point.x + plane.y * point.y + plane.z * point.z + plane.w;
}

// Boxes that merely touch count as overlapping.
bool BoxesOverlap(const BoundingBox4& a, const BoundingBox4& b)
{
    return a.Min.x <= b.Max.x && a.Max.x >= b.Min.x && a.Min.y <= b.Max.y && a.Max.y >= b.Min.y && a.Min.z <= b.Max.z &&
           a.Max.z >= b.Min.z;
}

// Barycentric test of a point on the triangle's plane.
bool InsideTriangle(const Vector& point, const Vector corners[3])
{
    const Vector e0 = Direction(corners[1] - corners[0]);
    const Vector e1 = Direction(corners[2] - corners[0]);
    const Vector p = Direction(point - corners[0]);
    const float d00 = e0.Dot3(e0);
    const float d01 = e0.Dot3(e1);
    const float d11 = e1.Dot3(e1);
    const float d20 = p.Dot3(e0);
    const float d21 = p.Dot3(e1);
    const float denominator = d00 * d11 - d01 * d01;
    // A triangle without area has no inside.
    if (denominator == 0.0f)
        return false;
    // v and w are the weights of corners 1 and 2. For corners (0,0,0), (2,0,0), (0,0,2) and the
    // point (1,0,0.5): denominator 16, v = 8/16 = 0.5, w = 4/16 = 0.25, and their sum 0.75 puts
    // the point inside. Points on an edge count as inside.
    const float v = (d11 * d20 - d01 * d21) / denominator;
    const float w = (d00 * d21 - d01 * d20) / denominator;
    return v >= 0.0f && w >= 0.0f && v + w <= 1.0f;
}

}  // namespace

void SetCharacterContactSource(CharacterContactSource* source)
{
    gContactSource = source;
}

CharacterContactSource* GetCharacterContactSource()
{
    return gContactSource;
}

void AppendBoxTriangles(const BoundingBox4& box, const Matrix& matrix, DynArray<CharacterTriangle>& out)
{
    // Corner 5, binary 101, has maximum x, minimum y and maximum z. The corners are transformed
    // one by one, so a rotated box keeps its true shape.
    Vector corners[8];
    for (int i = 0; i < 8; ++i) {
        corners[i] = Vector((i & 1) ? box.Max.x : box.Min.x, (i & 2) ? box.Max.y : box.Min.y,
                            (i & 4) ? box.Max.z : box.Min.z, 1.0f);
        corners[i].TransformPoint(matrix);
    }
    // The table's own winding faces into the box (what move constraints
    // want); a solid box is met from outside, so its triangles are wound
    // the other way round.
    for (const auto& triangle : kBoxTriangles)
        out.Add(CharacterTriangle{{corners[triangle[0]], corners[triangle[2]], corners[triangle[1]]}});
}

// --- construction ------------------------------------------------------------------------------------

VerySimpleCharacterController::VerySimpleCharacterController(Entity* entity, float radius)
    : offset_(0.0f, radius, 0.0f, 0.0f), radius_(radius), entity_(entity)
{
    if (entity)
        position_ = Point(entity->GetGlobalPosition() + offset_);
}

VerySimpleCharacterController::~VerySimpleCharacterController()
{
    delete searcher_;
}

// Has to run before a path can be asked for: without a searcher MoveToPoint and TestReachability
// answer false. Calling it again keeps the existing one.
void VerySimpleCharacterController::InitPathfinder()
{
    if (!searcher_)
        searcher_ = new TilePathSearch;
}

void VerySimpleCharacterController::SetPathDebug(CharacterPathDebug* debug, bool enabled)
{
    gPathDebug = debug;
    gPathDebugEnabled = enabled;
}

// An override wins over the scene's map. The scene map is set into the adapter again at each call,
// so a changed scene is picked up. The pointer returned may point into this controller and must
// not outlive it.
const WalkMapCells* VerySimpleCharacterController::GetWalkMap()
{
    if (walkMapOverride_)
        return walkMapOverride_;
    const WalkMap* scene = GetSceneWalkMap();
    if (!scene)
        return nullptr;
    sceneWalkMap_.SetMap(scene);
    return &sceneWalkMap_;
}

CharacterContact VerySimpleCharacterController::MakeContact(const Vector& p0, const Vector& p1, const Vector& p2)
{
    CharacterContact contact;
    contact.corners[0] = Point(p0);
    contact.corners[1] = Point(p1);
    contact.corners[2] = Point(p2);
    Vector normal;
    normal.Cross(Direction(p1 - p0), Direction(p2 - p0));
    const float length = normal.Length();
    if (length <= 0.0f) {
        // SweepSphere recognises the all-zero plane and skips the contact.
        contact.plane = Vector(0, 0, 0, 0);  // a degenerate triangle is ignored
        return contact;
    }
    normal = normal * (1.0f / length);
    // w is chosen so that p0 lies on the plane: with normal (0,1,0) and p0 at height 2, w is -2,
    // and a point at height 5 is 3 in front.
    contact.plane = Vector(normal.x, normal.y, normal.z, -normal.Dot3(p0));
    return contact;
}

// --- move constraints --------------------------------------------------------------------------------

void VerySimpleCharacterController::SetMoveConstraints(const Matrix& box)
{
    // A new box replaces the old constraints; they do not add up.
    constraints_.Clear();
    Vector corners[8];
    // Rows 0 to 2 of the matrix are half axes and row 3 is the centre: a first row of (3,0,0)
    // around x = 10 gives faces at 7 and 13.
    for (int i = 0; i < 8; ++i) {
        corners[i] = box.v[3];
        corners[i] += box.v[0] * ((i & 1) ? 1.0f : -1.0f);
        corners[i] += box.v[1] * ((i & 2) ? 1.0f : -1.0f);
        corners[i] += box.v[2] * ((i & 4) ? 1.0f : -1.0f);
        corners[i] = Point(corners[i]);
    }
    const Vector centre = Point(box.v[3]);
    for (const auto& triangle : kBoxTriangles) {
        CharacterContact contact = MakeContact(corners[triangle[0]], corners[triangle[1]], corners[triangle[2]]);
        // Normals point into the box: the sphere inside meets each face from the front.
        if (PlaneDistance(contact.plane, centre) < 0.0f)
            contact.plane.Negate();
        constraints_.Add(contact);
    }
}

// --- gathering -----------------------------------------------------------------------------------------

int VerySimpleCharacterController::GatherContacts(const BoundingBox4& box, const Entity* ignore)
{
    contacts_.Clear();
    for (const CharacterContact& constraint : constraints_) {
        CharacterContact copy = constraint;
        // Signed distance of the sphere's centre from the face, negative outside the box.
        const float x = PlaneDistance(constraint.plane, position_);
        if (x < 0.0f) {
            // Already outside that face: the face moves out to the sphere, so
            // the sphere goes no further out but is not pulled back in.
            const Vector shift = Direction(constraint.plane) * x;
            for (Vector& corner : copy.corners)
                corner += shift;
            // Example: at x = -0.2 the corners move 0.2 outwards and w grows by 0.2, so the face
            // now runs through the sphere's centre. The stored constraint stays as it was; only
            // this gather's copy moves.
            copy.plane.w -= x;
        }
        contacts_.Add(copy);
    }

    int gathered = 0;
    const SectorGrid& grid = gEntityManager.GetSectorGrid();
    // Without a source or a grid the constraints already copied still hold.
    if (gContactSource && grid.GetCellsX() != 0) {
        uint32_t visibleLayers[8];
        EntityLayerSystem::VisibleInGameLayersMask(visibleLayers);
        // Filled as first x, first z, end x, end z; the end cells are not visited.
        int32_t range[4];
        grid.ComputeRange(box, range);
        gSeen.Clear();
        const Entity* own = entity_.Get();
        for (int32_t cx = range[0]; cx < range[2]; ++cx) {
            for (int32_t cz = range[1]; cz < range[3]; ++cz) {
                const SectorCell* cell = grid.GetCell(uint32_t(cx), uint32_t(cz));
                if (!cell)
                    continue;
                for (const SectorCellEntry& entry : cell->lists[SECTORLIST_PRESENCE]) {
                    // An entity that spans several cells is listed in each of them and would
                    // otherwise add its triangles more than once.
                    if (!gSeen.Mark(entry.reusableId))
                        continue;
                    const Entity* entity = entry.entity;
                    if (entity == own || entity == ignore || entity->IsGhostMode())
                        continue;
                    if (!EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_MESH))
                        continue;
                    const uint8_t layer = entity->GetLayer();
                    // One bit per layer in eight words of 32: layer 37 is bit 5 of word 1.
                    if (!((visibleLayers[layer >> 5] >> (layer & 31)) & 1))
                        continue;
                    // Tested before the triangles are asked for, since building them costs far
                    // more than one box test.
                    if (!entity->GetLocalBoundingBox().CollidesWithTransformedBox(entity->GetGlobalLocationMatrix(),
                                                                                  box))
                        continue;
                    // AppendTriangles adds to the array, so the last entity's triangles have to go
                    // first.
                    scratchTriangles_.Clear();
                    if (!gContactSource->AppendTriangles(entity, scratchTriangles_))
                        continue;
                    for (const CharacterTriangle& triangle : scratchTriangles_) {
                        // Only triangles near the move can be hit.
                        BoundingBox4 bounds = BoundingBox4::INVALID;
                        for (const Vector& corner : triangle.corners)
                            bounds.Expand(Point(corner));
                        if (!BoxesOverlap(bounds, box))
                            continue;
                        CharacterContact contact =
                            MakeContact(triangle.corners[0], triangle.corners[1], triangle.corners[2]);
                        // Mirroring turns the winding round, so the computed normal would face
                        // into the solid and SweepSphere would let the sphere through from
                        // outside.
                        if (entity->IsMirrored())
                            contact.plane.Negate();
                        contacts_.Add(contact);
                        ++gathered;
                    }
                }
            }
        }
    }
    // The constraints count as one, so zero means that nothing can be hit and the caller may move
    // without a sweep.
    return gathered + (constraints_.IsEmpty() ? 0 : 1);
}

// --- the swept sphere -----------------------------------------------------------------------------------

bool VerySimpleCharacterController::SweepSphere(const CharacterContact& contact, const Vector& centre,
                                                const Vector& direction, float length, float& t, Vector& normal) const
{
    // The direction must have unit length: t is a distance along it, and the corner test relies on
    // it. On a miss neither t nor normal is written.
    const Vector u = Direction(direction);
    if (u.Length2() < kMinimumDirection2)
        return false;
    const Vector& plane = contact.plane;
    if (plane.x == 0.0f && plane.y == 0.0f && plane.z == 0.0f && plane.w == 0.0f)
        return false;
    const Vector n = Direction(plane);
    const float approach = n.Dot3(u);
    // Faces stop the sphere from their front alone: moving away from the front passes, which lets
    // a sphere that already touches or overlaps leave.
    if (approach > 0.0f)
        return false;
    const Vector c = Point(centre);
    const float height = PlaneDistance(plane, c);
    // The centre is more than a radius behind the plane, so the sphere no longer touches it.
    if (height < -radius_)
        return false;

    bool hit = false;
    // Starts at the full length, and each later test can only bring it down, so the earliest
    // contact wins.
    float best = length;
    // The face: the sphere touches the plane, inside the triangle.
    if (std::fabs(approach) > kParallel) {
        // Solves for the centre being one radius in front of the plane. With height 2, radius 0.5
        // and approach -1, touch is 1.5. It is negative when the sphere already overlaps the
        // plane, and is then clamped to 0 below.
        const float touch = -(height - radius_) / approach;
        const Vector meeting = c + u * touch - n * radius_;
        if (touch < length && InsideTriangle(meeting, contact.corners)) {
            best = std::max(touch, 0.0f);
            normal = n;
            hit = true;
        }
    }
    // The corners.
    for (const Vector& corner : contact.corners) {
        // The distance from the moving centre to the corner equals the radius where t * t + 2 * b
        // * t + k = 0. For a corner 2 straight ahead and radius 0.5: b = -2, k = 3.75, the
        // discriminant is 0.25 and the first root is 2 - 0.5 = 1.5.
        const Vector toCentre = Direction(c - corner);
        const float b = u.Dot3(toCentre);
        const float k = toCentre.Length2() - radius_ * radius_;
        const float discriminant = b * b - k;
        if (discriminant < 0.0f)
            continue;
        const float root = -b - std::sqrt(discriminant);
        // A negative root means the sphere already overlaps the corner or has it behind, and does
        // not count.
        if (root >= 0.0f && root < best) {
            best = root;
            normal = Normalised(c + u * root - corner);
            hit = true;
        }
    }
    // The edges: where the sphere's cross-section in the plane of the edge
    // and the motion first meets the edge's line.
    for (int e = 0; e < 3; ++e) {
        const Vector a = contact.corners[e];
        const Vector b = contact.corners[(e + 1) % 3];
        // This plane holds both the edge and the motion. An edge that runs along the motion leaves
        // the three points in one line and spans no plane, so it is left to the face and corner
        // tests.
        Vector edgePlane;
        if (!edgePlane.BuildPlaneFromPoints(a, b, b - u))
            continue;
        const float distance = PlaneDistance(edgePlane, c);
        if (std::fabs(distance) > radius_)
            continue;
        // p is the centre of the circle that the plane cuts from the sphere. With radius 0.5 and
        // distance 0.3 its radius is 0.4.
        const Vector p = c - Direction(edgePlane) * distance;
        const Vector edge = Direction(b - a);
        const float edge2 = edge.Length2();
        if (edge2 <= 0.0f)
            continue;
        const Vector nearest = a + edge * (Direction(p - a).Dot3(edge) / edge2);
        const Vector toLine = Normalised(nearest - p);
        // The point of that circle closest to the edge's line; it is the one that meets the line
        // first.
        const Vector q = p + toLine * std::sqrt(std::max(0.0f, radius_ * radius_ - distance * distance));
        // q + u t = a + edge s, solved in the two axes the plane's normal leans on least.
        int drop = 0;
        const float ax = std::fabs(edgePlane.x), ay = std::fabs(edgePlane.y), az = std::fabs(edgePlane.z);
        if (ay >= ax && ay >= az)
            drop = 1;
        else if (az >= ax && az >= ay)
            drop = 2;
        // Dropping the axis the normal leans on most keeps the two equations well conditioned.
        const int i0 = drop == 0 ? 1 : 0;
        const int i1 = drop == 2 ? 1 : 2;
        // Cramer's rule for u * t - edge * s = a - q. The determinant vanishes when motion and
        // edge are parallel in the two axes kept.
        const float det = u[i0] * (-edge[i1]) - u[i1] * (-edge[i0]);
        if (std::fabs(det) <= kParallel)
            continue;
        const float r0 = a[i0] - q[i0];
        const float r1 = a[i1] - q[i1];
        const float time = (r0 * (-edge[i1]) - r1 * (-edge[i0])) / det;
        const Vector h = Point(q + u * time);
        // Rejects a meeting clearly in the past, one beyond either end of the edge (both ends then
        // lie on the same side of h), one behind the circle's centre, and one later than the best
        // so far. The small negative allowance keeps a sphere that already touches the edge from
        // slipping past it.
        if (time < -0.01f || Direction(a - h).Dot3(Direction(b - h)) > 0.0f || Direction(h - p).Dot3(u) < 0.0f ||
            time > best)
            continue;
        best = std::max(time, 0.0f);
        normal = Normalised(c - h);
        hit = true;
    }
    if (hit)
        t = best;
    return hit;
}

void VerySimpleCharacterController::Sweep(const Vector& direction, float distance, bool groundMode)
{
    // Moves up to distance in two passes: straight on to the first contact, then one slide with
    // what is left. contacts_ must cover the whole way, because nothing is gathered here.
    Vector u = Normalised(direction);
    const Vector first = u;
    const float startHeight = position_.Dot3(up_);
    float remaining = distance;
    for (int pass = 0; pass < 2; ++pass) {
        float earliest = remaining;
        Vector normal;
        const CharacterContact* hitContact = nullptr;
        for (const CharacterContact& contact : contacts_) {
            float t = 0.0f;
            Vector n;
            if (SweepSphere(contact, position_, u, remaining, t, n) && (!hitContact || t < earliest)) {
                earliest = t;
                normal = n;
                hitContact = &contact;
            }
        }
        // A contact at the very end of the way does not shorten it.
        if (!hitContact || earliest >= remaining) {
            position_ += u * remaining;
            return;
        }
        // Closer than the gap the sphere stays put rather than stepping back.
        if (earliest > kContactGap)
            position_ += u * (earliest - kContactGap);
        if (groundMode) {
            // In ground mode this is where a fall ends: a normal within 60 degrees of up carries
            // the sphere.
            if (normal.Dot3(up_) >= kStandingSlope)
                return;
            float top = hitContact->corners[0].Dot3(up_);
            top = std::max(top, hitContact->corners[1].Dot3(up_));
            top = std::max(top, hitContact->corners[2].Dot3(up_));
            // A steep triangle whose top is no higher than the centre was at the start also stops
            // the fall; only taller ones are slid down.
            if (top <= startHeight)
                return;
        }
        remaining -= earliest;
        if (remaining <= kSweepDone || std::fabs(normal.Dot3(u)) >= kHeadOn)
            return;
        // The slide is the last move of a sweep, so its own contact ends it.
        if (pass == 1)
            return;
        // A fall u = (0,-1,0) onto normal (0.96,0.28,0) gives the sum (0.96,-0.72,0), normalised
        // (0.8,-0.6,0): down and away from the slope. Otherwise the slide runs level along the
        // wall, so a direct move is not turned upwards by a slanted surface.
        Vector slide;
        if (groundMode)
            slide = Direction(normal + u);
        else
            slide.Cross(normal, up_);
        // The cross product may point either way along the wall. For the wall normal (-1,0,0) and
        // motion (0.8,0,0.6) the slide has to be (0,0,1).
        if (slide.Dot3(u) < 0.0f)
            slide = -slide;
        const float against = slide.Dot3(first);
        if (against < 0.0f)
            slide -= first * against;
        // Happens when the normal is nearly parallel to up, as on a floor or ceiling: the cross
        // product vanishes and no level direction is left.
        if (slide.Length2() <= kShortestSlide2)
            return;
        u = Normalised(slide);
    }
}

// Goes down by the step height, plus the fall of this frame when gravity is asked for. Without
// gravity it takes back no more than a step, so walking off a high edge does not drop the
// character.
void VerySimpleCharacterController::Settle(bool gravity)
{
    float s = stepHeight_;
    if (gravity)
        s += fallSpeed_ * GetGameTimeSource().GetSmoothGameElapsed();
    if (s <= 1e-6f)
        return;
    // Gathers anew, because the move before it has changed the position. With s = 0.3 and radius
    // 0.5 the box reaches 0.33 + 0.1 + 0.5 = 0.93 along up and down.
    const Vector extent = up_ * (1.1f * s + 0.1f) + Vector(radius_, radius_, radius_, 0.0f);
    const BoundingBox4 box(Point(position_ - extent), Point(position_ + extent));
    // Nothing is ignored here: an entity that MoveAwayFromMySphere lets the sphere pass can still
    // be stood on.
    if (GatherContacts(box, nullptr) > 0)
        Sweep(-up_, s, true);
    else
        position_ -= up_ * s;
}

void VerySimpleCharacterController::PlaceEntity()
{
    if (Entity* entity = entity_.Get())
        entity->SetGlobalPosition(Point(position_ - offset_));
}

// --- direct moves -------------------------------------------------------------------------------------------

void VerySimpleCharacterController::Move(const Vector& velocity)
{
    // Even a zero velocity ends a running path or search.
    Stop(true);
    const Vector v = Direction(velocity);
    const float speed2 = v.Length2();
    if (speed2 < 1e-6f)
        return;
    const float dt = GetGameTimeSource().GetSmoothGameElapsed();
    const Entity* entity = entity_.Get();
    if (entity && entity->IsGhostMode()) {
        position_ += v * dt;
    } else {
        const float speed = std::sqrt(speed2);
        // A tenth more than the way plus 0.1 of margin: radius 0.5, speed 5 and dt 0.02 give 0.5 +
        // 0.11 + 0.1 = 0.71.
        const float reach = radius_ + 1.1f * dt * speed + 0.1f;
        // The box around the move, its top raised with the lift.
        BoundingBox4 box(Point(position_ - Vector(reach, reach, reach, 0)),
                         Point(position_ + Vector(reach, reach, reach, 0)));
        box.Max.y += stepHeight_;
        // Lifted before the gather, which compares the constraints with position_. The box was
        // built around the lower position, hence its raised top.
        Lift();
        const int gathered = GatherContacts(box, nullptr);
        if (gathered == 0) {
            position_ += v * dt;
        } else {
            const Vector u = v * (1.0f / speed);
            const float step = kSweepStepRadii * radius_;
            float left = dt * speed;
            // Each step can slide by itself, so the sphere follows a bend in a wall within one
            // move. With radius 0.5 a way of 0.4 is swept as 0.15, 0.15 and 0.1, all on the same
            // contacts.
            while (left > step) {
                Sweep(u, step, false);
                left -= step;
            }
            if (left > 0.0f)
                Sweep(u, left, false);
        }
    }
    Settle(false);
    PlaceEntity();
}

// Takes the entity's position, not the sphere's centre, and tests no contacts.
void VerySimpleCharacterController::SetPosition(const Vector& point)
{
    Stop(true);
    position_ = Point(point + offset_);
    if (Entity* entity = entity_.Get())
        entity->SetGlobalPosition(Point(point));
}

void VerySimpleCharacterController::MoveAwayFromMySphere(const Vector& centre, const Vector& direction, float radius,
                                                         Entity* ignore)
{
    const float reach = radius + radius_;
    const Vector away = Direction(position_ - centre);
    // The two spheres do not overlap, so there is nothing to push.
    if (!(away.Length() < reach))
        return;
    Vector w = Normalised(direction);
    // Level part of the offset; the push direction is turned to point away from the other centre,
    // whichever sign the caller gave.
    Vector f = away - up_ * away.Dot3(up_);
    if (w.Dot3(f) < 0.0f)
        w = -w;
    Vector side;
    side.Cross(up_, w);
    side = Normalised(side);
    const float across = f.Dot3(side);
    // Distance along w until the centres are reach apart, seen from above. With reach 1, 0.6
    // across and 0.3 along: 0.8 - 0.3 = 0.5.
    const float push = std::sqrt(std::max(0.0f, reach * reach - across * across)) - std::fabs(w.Dot3(f));
    if (push <= 0.001f)
        return;
    const float extent = radius_ + 1.1f * push + 0.1f;
    BoundingBox4 box(Point(position_ - Vector(extent, extent, extent, 0)),
                     Point(position_ + Vector(extent, extent, extent, 0)));
    box.Max.y += stepHeight_;
    Lift();
    // The ignored entity must be left out, or its own triangles could block the push.
    const int gathered = GatherContacts(box, ignore);
    if (gathered > 0)
        Sweep(w, push, false);
    else
        position_ += w * push;
    // Settles with gravity, unlike Move. A path being followed is not stopped by the push.
    Settle(true);
    PlaceEntity();
}

// --- paths ------------------------------------------------------------------------------------------------------

void VerySimpleCharacterController::ResetPathProgress()
{
    // No remainder makes the next PathStep fetch point 0 of the path.
    segmentRemainder_ = 0.0f;
    pathIndex_ = 0;
    lastSegmentDirection_ = Vector(0, 0, 0, 0);
}

void VerySimpleCharacterController::Stop(bool resetSearcher)
{
    // When idle nothing is cleared, so a path left by a finished reachability test stays for
    // MoveToLastReachablePoint.
    if (state_ == CHARACTERSTATE_IDLE)
        return;
    state_ = CHARACTERSTATE_IDLE;
    path_.Clear();
    if (resetSearcher && searcher_)
        searcher_->Reset(GetWalkMap());
    ResetPathProgress();
    ClearDebugPath();
}

bool VerySimpleCharacterController::MoveToPoint(const Vector& point, float maxCost)
{
    // The search runs from the character's feet: the path's first point is
    // where the entity stands, so following it starts without a hop.
    if (searcher_ && searcher_->Start(GetWalkMap(), Point(position_ - offset_), Point(point), 0, maxCost)) {
        // path_ is left alone, so Tick can go on along the old path for a moment while the new one
        // is searched.
        state_ = CHARACTERSTATE_SEARCHING;
        return true;
    }
    // A failed start leaves the searcher reset; the stop leaves it be.
    Stop(false);
    return false;
}

// Searches like MoveToPoint but does not move. The search is not strict, so a point that cannot be
// reached still yields a path to the nearest cell reached; reachablePoint_ tells where it ends.
bool VerySimpleCharacterController::TestReachability(const Vector& point, float maxCost)
{
    Stop(true);
    if (searcher_ && searcher_->Start(GetWalkMap(), Point(position_ - offset_), Point(point), 0, maxCost)) {
        state_ = CHARACTERSTATE_TESTING;
        return true;
    }
    reachable_ = 0;
    return false;
}

void VerySimpleCharacterController::MoveToLastReachablePoint()
{
    // Follows the path that the test left in path_. The flag is cleared, so one test allows one
    // move; in any other case the call stops the character.
    if (reachable_ && state_ == CHARACTERSTATE_IDLE) {
        state_ = CHARACTERSTATE_FOLLOWING;
        reachable_ = 0;
        ResetPathProgress();
        return;
    }
    Stop(true);
}

bool VerySimpleCharacterController::HasBeenFollowingPathRecently(float seconds) const
{
    return SecondsBetween(lastFollowingTime_, GetGameTimeSource().GetSmoothGameplayTime()) <= seconds;
}

void VerySimpleCharacterController::Tick()
{
    GameTimeSource& time = GetGameTimeSource();
    switch (state_) {
    case CHARACTERSTATE_TESTING: {
        // 1 means that the search needs more ticks.
        if (!searcher_ || searcher_->Step(kCellsPerTick) == 1)
            return;
        // GetPath empties path_ when there is no result, and the next line reads that as not
        // reachable.
        searcher_->GetPath(path_);
        reachable_ = path_.IsEmpty() ? 0 : 1;
        if (reachable_) {
            SmoothPath(path_);
            reachablePoint_ = path_[path_.Count() - 1].ToVector();
        }
        state_ = CHARACTERSTATE_IDLE;
        ResetPathProgress();
        ShowDebugPath();
        return;
    }
    case CHARACTERSTATE_FOLLOWING: {
        const bool paused = time.IsGameplayPaused();
        // A paused game counts as moving, or the path would be dropped during the pause.
        const bool moving = paused || PathStep();
        if (moving) {
            lastFollowingTime_ = time.GetSmoothGameplayTime();
            return;
        }
        Stop(true);
        return;
    }
    case CHARACTERSTATE_SEARCHING: {
        // lastFollowingTime_ is not renewed here, so the old path runs out after the set time even
        // if the search takes longer.
        if (!time.IsGameplayPaused() && !path_.IsEmpty() &&
            SecondsBetween(lastFollowingTime_, time.GetSmoothGameplayTime()) < kFollowWhileSearching)
            PathStep();
        if (!searcher_ || searcher_->Step(kCellsPerTick) == 1)
            return;
        // The old path ends here whether or not the new search found one.
        path_.Clear();
        state_ = CHARACTERSTATE_IDLE;
        ResetPathProgress();
        ClearDebugPath();
        if (searcher_->HasResult() && searcher_->GetPath(path_)) {
            SmoothPath(path_);
            // The first step along the new path is taken by the next tick.
            state_ = CHARACTERSTATE_FOLLOWING;
        }
        ShowDebugPath();
        return;
    }
    default: return;
    }
}

bool VerySimpleCharacterController::PathStep()
{
    // Each call covers a full frame's distance, so a second call in the same frame would double
    // the speed.
    float step = pathVelocity_ * GetGameTimeSource().GetSmoothGameElapsed();
    bool finished = false;
    if (step > kPathEpsilon) {
        while (step > kPathEpsilon) {
            // Fetches points until one lies far enough away to give a usable direction. The
            // direction is measured from where the entity stands, so height changes made by
            // settling are corrected at the next point.
            while (segmentRemainder_ < kPathEpsilon) {
                if (pathIndex_ >= path_.Count()) {
                    finished = true;
                    break;
                }
                const Vector target = path_[pathIndex_++].ToVector();
                const Vector toTarget = Direction(target - (position_ - offset_));
                const float length = toTarget.Length();
                if (length < kPathEpsilon)
                    continue;
                lastSegmentDirection_ = toTarget * (1.0f / length);
                segmentRemainder_ = length;
            }
            if (finished)
                break;
            // One step may pass several points: with step 0.5 and 0.2 left of the segment it moves
            // 0.2, turns to a point 1 away, moves 0.3 and keeps 0.7 for the next tick.
            const float move = std::min(segmentRemainder_, step);
            position_ += lastSegmentDirection_ * move;
            segmentRemainder_ -= move;
            step -= move;
        }
    }
    // The way along the path is not swept; obstacles are left to the walk map, and contacts matter
    // just for setting the sphere on the ground.
    Lift();
    Settle(false);
    PlaceEntity();
    if (finished)
        return false;
    // Yaw along the last segment in degrees: heading along +z gives 0, along +x gives 90.
    if (Entity* entity = entity_.Get())
        entity->SetGlobalRotation(
            Vector(0.0f, std::atan2(lastSegmentDirection_.x, lastSegmentDirection_.z) * MATH_RAD2DEG, 0.0f, 1.0f));
    return true;
}

void VerySimpleCharacterController::SmoothPath(DynArray<TilePathPoint>& path)
{
    const int count = path.Count();
    if (count < 3)
        return;
    const int last = count - 1;
    // Read from a copy, so a point already smoothed does not feed into the next one. The first and
    // last points are never changed.
    const DynArray<TilePathPoint> old = path;
    for (int i = 1; i < last; ++i) {
        const Vector pi = old[i].ToVector();
        Vector sum = pi * kSmoothWeight;
        float weights = kSmoothWeight;
        // The same number of points on both sides, so the window shrinks towards the ends and the
        // mean is not pulled inwards. For i = 1 the reach is 1: the point itself weighs about
        // 0.344 and its neighbours about 0.328 each.
        const int reach = std::min({i, last - i, kSmoothReach});
        for (int k = 1; k <= reach; ++k) {
            const Vector before = old[i - k].ToVector();
            const Vector after = old[i + k].ToVector();
            // With points 1 apart, a path that doubles back gives -1 and the pair is left out; a
            // right angle gives 0 and is still rounded.
            if (Direction(pi - before).Dot3(Direction(after - pi)) <= kSharpTurn)
                continue;
            const float w = kSmoothWeight * std::exp(-float(k * k) / kSmoothSpread);
            sum += (before + after) * w;
            weights += 2.0f * w;
        }
        // Divided by the weights in fact used, since skipped pairs and a short reach leave their
        // sum below 1.
        const Vector mean = sum * (1.0f / weights);
        path[i].x = mean.x;
        path[i].y = mean.y;
        path[i].z = mean.z;
    }
}

// --- debug ---------------------------------------------------------------------------------------------------------

void VerySimpleCharacterController::ShowDebugPath()
{
    if (!gPathDebug || !gPathDebugEnabled)
        return;
    DynArray<float> points;
    points.Reserve(path_.Count() * 3);
    for (const TilePathPoint& point : path_) {
        points.Add(point.x);
        points.Add(point.y);
        points.Add(point.z);
    }
    // Three floats per point, but the count passed is in points. The array lives just for this
    // call.
    gPathDebug->ShowPath(points.Data(), uint32_t(path_.Count()));
}

void VerySimpleCharacterController::ClearDebugPath()
{
    // Clears even when drawing is disabled, so a path shown earlier does not stay on screen.
    if (gPathDebug)
        gPathDebug->Clear();
}

// --- the scene's walk map
// ---------------------------------------------------------------------------------------------

const WalkMap* GetSceneWalkMap()
{
    // The cast is not checked: the entity manager has to hold a WalkMap or null.
    return static_cast<const WalkMap*>(gEntityManager.GetWalkMap());
}

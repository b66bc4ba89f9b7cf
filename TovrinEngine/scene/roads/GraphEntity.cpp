/*
 * Keeps a road graph whose nodes are its flag children and turns it into the pieces that a
 * rendering context draws. Edits set a dirty mark and raise the animated flag; the next
 * PrepareAnimationForRender then runs Rebuild, which refreshes the legs and asks for a new
 * context. Creating the context first updates incoming counts, predecessors and distances from a
 * root flag, then walks the legs to emit straight pieces, curve pieces and arrows. The order
 * matters: distances are sums of leg lengths, and the pieces carry those distances in w.
 */
#include "scene/roads/GraphEntity.h"

#include "core/base/GameConsole.h"
#include "core/math/CatmullRom.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/EntityRenderingFlags.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/GraphRenderingContext.h"
#include "scene/roads/GraphTemplate.h"

#include <functional>
#include <vector>

namespace {

// The console channel of scene editing errors.
constexpr int kGraphChannel = CHANNEL_LEVEL;
// The band is lifted above the ground it lies on.
constexpr float kStraightLift = 0.25f;
constexpr float kBoxLift = 0.4f;
// Shift of an arrow from the middle of its leg along its own direction; the two arrows of a
// two-way band therefore end up 0.6 apart, pointing away from each other.
constexpr float kArrowOffset = 0.3f;

bool IsFlag(const Entity* entity)
{
    return entity && EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_FLAG);
}

Vector Lifted(const Vector& point, float lift)
{
    return Vector(point.x, point.y + lift, point.z, 1.0f);
}

Vector WithW(const Vector& v, float w)
{
    return Vector(v.x, v.y, v.z, w);
}

// The direction of v with w = 0. A zero vector, as from two flags at the same place, gives UNITZ
// instead of a division by zero.
Vector UnitDirection(const Vector& v)
{
    Vector direction(v.x, v.y, v.z, 0.0f);
    const float length = direction.Length();
    return length > 0.0f ? direction * (1.0f / length) : Vector::UNITZ;
}

}  // namespace

GraphEntity::~GraphEntity() = default;

const GraphTemplate* GraphEntity::GetGraphTemplate() const
{
    const EntityTemplate* entityTemplate = GetTemplate();
    if (!entityTemplate || !EntityTypeHierarchy::IsKindOf(entityTemplate->GetType(), ENTITY_GRAPH))
        return nullptr;
    return static_cast<const GraphTemplate*>(entityTemplate);
}

void GraphEntity::MarkDirty()
{
    // Several edits before the next frame cost one rebuild, since only the mark is set here. The
    // animated flag is raised with it and cleared again by Rebuild.
    dirty_ = 1;
    RaiseFlag(ENTITYFLAG_ANIMATED, false);
}

void GraphEntity::OnAfterDeserialize(uint32_t flags)
{
    Entity::OnAfterDeserialize(flags);
    RefreshRenderingTransformAndCells();
    MarkDirty();
}

void GraphEntity::AddChild(Entity* child)
{
    Entity::AddChild(child);
    MarkDirty();
}

void GraphEntity::RemoveChild(Entity* child)
{
    Entity::RemoveChild(child);
    MarkDirty();
}

int GraphEntity::GetFlagCount() const
{
    int count = 0;
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (IsFlag(GetChild(i)))
            ++count;
    return count;
}

// The index counts flags only, so children of other types are stepped over: with children flag,
// other, flag, index 1 is the third child. Null when the index is negative or too large. Each call
// scans the children from the start.
FlagEntity* GraphEntity::GetFlag(int index) const
{
    for (int i = 0; i < GetChildrenCount(); ++i) {
        Entity* child = GetChild(i);
        if (!IsFlag(child))
            continue;
        if (index-- == 0)
            return static_cast<FlagEntity*>(child);
    }
    return nullptr;
}

// --- creation -------------------------------------------------------------------------------------

bool GraphEntity::OnPlacedInLayer()
{
    const GraphTemplate* graphTemplate = GetGraphTemplate();
    const char* path = graphTemplate ? graphTemplate->GetNodeTemplate().Get() : nullptr;
    FlagEntity* flags[2] = {nullptr, nullptr};
    bool made = path != nullptr;
    for (int i = 0; made && i < 2; ++i) {
        Entity* created = gEntityManager.CreateEntity(path, this, Matrix::ONE, 0);
        if (!IsFlag(created)) {
            if (created)
                gEntityManager.DestroyEntity(created);
            made = false;
            break;
        }
        // Stored before OnPlacedInLayer is tried, so that a flag which fails there is still
        // destroyed by the cleanup below.
        flags[i] = static_cast<FlagEntity*>(created);
        made = created->OnPlacedInLayer();
    }
    if (!made) {
        // Nothing half-made stays behind in the scene.
        for (FlagEntity* flag : flags)
            if (flag)
                gEntityManager.DestroyEntity(flag);
        gConsole.PrintErrorf(kGraphChannel,
                             "Cannot create graph because the 'Node template' property is invalid (%s). It should "
                             "define a full path to a valid Flag template.",
                             path ? path : "");
        return false;
    }

    flags[0]->SetUniqueName();
    flags[0]->SetLocalPosition(Vector(0, 0, 0, 1));
    flags[1]->SetUniqueName();
    flags[1]->SetLocalPosition(Vector(0, 0, 1, 1));
    // Placing a flag may run other code, so the legs are made only while both flags are distinct
    // children of this graph. The second AddConnection finds the leg just made and becomes its
    // reverse, which gives a two-way road of length 1.
    if (flags[0] != flags[1] && flags[0]->GetParent() == this && flags[1]->GetParent() == this) {
        flags[0]->AddConnection(flags[1]);
        MarkDirty();
        flags[1]->AddConnection(flags[0]);
        MarkDirty();
    }
    return Entity::OnPlacedInLayer();
}

// --- rebuilding -------------------------------------------------------------------------------------

void GraphEntity::PrepareAnimationForRender(uint32_t)
{
    if (dirty_)
        Rebuild();
}

void GraphEntity::Rebuild()
{
    dirty_ = 0;
    for (int i = 0; i < GetChildrenCount(); ++i) {
        Entity* child = GetChild(i);
        if (!IsFlag(child))
            continue;
        // Dead legs go and lengths are recomputed here, before the new context is requested,
        // because the distances from the root are summed from these lengths.
        FlagEntity* flag = static_cast<FlagEntity*>(child);
        flag->RemoveDeadConnections();
        flag->RecalculateConnections();
    }
    ClearFlag(ENTITYFLAG_ANIMATED, false);
    RecreateRenderingContext(true);
}

void GraphEntity::RecalculateLocalBoundingBox()
{
    // Stays INVALID when the graph has no flags.
    BoundingBox4 box = BoundingBox4::INVALID;
    for (int i = 0; i < GetChildrenCount(); ++i) {
        const Entity* child = GetChild(i);
        if (IsFlag(child))
            box.Expand(Lifted(child->GetLocalPosition(), kBoxLift));
    }
    SetLocalBoundingBox(box);
    RefreshRenderingTransformAndCells();
    // Flag positions also shape the leg lengths and the band, so both are rebuilt along with the
    // box.
    MarkDirty();
}

bool GraphEntity::AreAllFlagsInSet(const uint32_t* bits) const
{
    for (int i = 0; i < GetChildrenCount(); ++i) {
        const Entity* child = GetChild(i);
        if (!IsFlag(child))
            continue;
        // One bit per entity index, 32 to a word: index 70 is bit 6 of word 2. The caller's array
        // must reach the highest index among the flags. A graph without flags gives true.
        const uint32_t index = child->GetReusableId();
        if (!(bits[index >> 5] & (1u << (index & 31))))
            return false;
    }
    return true;
}

void GraphEntity::UpdateFlagRelations()
{
    // Cleared for all flags first, because the next loop writes to destinations, which may come
    // before or after the flag being visited.
    const int count = GetFlagCount();
    for (int i = 0; i < count; ++i) {
        FlagEntity* flag = GetFlag(i);
        flag->SetIncomingCount(0);
        flag->SetFirstPredecessor(nullptr);
    }
    for (int i = 0; i < count; ++i) {
        FlagEntity* flag = GetFlag(i);
        for (int c = 0; c < flag->GetNeighbourCount(); ++c) {
            FlagEntity* destination = flag->GetNeighbour(c);
            if (!destination)
                continue;
            destination->SetIncomingCount(destination->GetIncomingCount() + 1);
            // The first flag in child order with a leg to the destination wins; a leg from a flag
            // to itself counts as incoming but never makes it its own predecessor.
            if (!destination->GetFirstPredecessor() && destination != flag)
                destination->SetFirstPredecessor(flag);
        }
    }

    // A flag that nothing leads to is preferred. On a two-way road every flag has an incoming leg,
    // so the second pass takes a dead end, a flag with a single leg. A closed two-way ring has
    // neither, and the distances then keep their former values.
    FlagEntity* root = nullptr;
    for (int i = 0; i < count && !root; ++i)
        if (GetFlag(i)->GetIncomingCount() == 0)
            root = GetFlag(i);
    for (int i = 0; i < count && !root; ++i)
        if (GetFlag(i)->GetNeighbourCount() == 1)
            root = GetFlag(i);
    if (!root)
        return;

    // Breadth first, each flag reached once (its entity index marks it).
    std::vector<uint32_t> visited(kMaxEntities / 32, 0u);
    // True only on the first visit; an index outside the bit table counts as visited, so that flag
    // is not queued.
    auto mark = [&visited](const Entity* flag) {
        const uint32_t index = flag->GetReusableId();
        if (index >= uint32_t(kMaxEntities))
            return false;
        uint32_t& word = visited[index >> 5];
        const uint32_t bit = 1u << (index & 31);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    };
    DynArray<FlagEntity*> queue;
    root->SetDistanceFromRoot(0.0f);
    mark(root);
    queue.Add(root);
    for (int head = 0; head < queue.Count(); ++head) {
        FlagEntity* flag = queue[head];
        for (int c = 0; c < flag->GetNeighbourCount(); ++c) {
            FlagEntity* destination = flag->GetNeighbour(c);
            if (!destination || !mark(destination))
                continue;
            // The distance follows the path with the fewest legs, not the shortest one: a direct
            // leg of 10 beats two legs of 3. Flags the root cannot reach keep their former
            // distance.
            destination->SetDistanceFromRoot(flag->GetDistanceFromRoot() + flag->GetNeighbourDistance(c));
            queue.Add(destination);
        }
    }
}

// --- the road band ----------------------------------------------------------------------------------

EntityRenderingContext* GraphEntity::CreateRenderingContext()
{
    // Must come before BuildGeometry, which reads the distances, incoming counts and first
    // predecessors set here.
    UpdateFlagRelations();
    auto* geometry = new GraphGeometry;
    BuildGeometry(*geometry);
    return new GraphRenderingContext(GetReusableId(), this, 0, geometry);
}

void GraphEntity::BuildGeometry(GraphGeometry& out) const
{
    const GraphTemplate* graphTemplate = GetGraphTemplate();
    const bool cutEnds = graphTemplate && graphTemplate->CutsOffNastyEnds();
    const int count = GetFlagCount();
    for (int i = 0; i < count; ++i) {
        const FlagEntity* flag = GetFlag(i);
        for (int c = 0; c < flag->GetNeighbourCount(); ++c) {
            const FlagEntity* destination = flag->GetNeighbour(c);
            if (!destination)
                continue;
            // std::less gives a total order even for unrelated pointers, so exactly one of the two
            // directions passes the test below. A one-way leg is drawn from its start flag
            // whatever the order.
            const bool twoWay = destination->HasNeighbour(flag);
            // A two-way pair is one band, drawn from the lower of its flags.
            if (twoWay && !std::less<const void*>()(flag, destination))
                continue;
            EmitLeg(flag, destination, twoWay, cutEnds, out);
        }
    }
}

void GraphEntity::EmitLeg(const FlagEntity* from, const FlagEntity* to, bool twoWay, bool cutEnds,
                          GraphGeometry& out) const
{
    const FlagEntityConnection* connection = from->FindConnection(to);
    const Vector start = from->GetPosition();
    const Vector end = to->GetPosition();
    const float a = from->GetDistanceFromRoot();
    const float b = to->GetDistanceFromRoot();
    const DynArray<FlagEntityConnectionControlPoint>& cps = connection->GetControlPoints();
    const int n = cps.Count();

    Vector arrowBase;
    Vector arrowDirection;
    if (n == 0) {
        const Vector s = Lifted(start, kStraightLift);
        const Vector e = Lifted(end, kStraightLift);
        // w carries the road distance from the root, not a homogeneous 1, so it must be replaced
        // before a point is used as a position again.
        out.AddStraight(GraphStraightPiece{WithW(s, a), WithW(e, b)});
        arrowBase = WithW((s + e) * 0.5f, 1.0f);
        arrowDirection = UnitDirection(e - s);
    } else {
        // The point before the start continues the road that comes in, when
        // exactly one leg comes in and it is not the way back from to.
        Vector before = start;
        bool beforeFromRoad = false;
        const FlagEntity* predecessor = from->GetFirstPredecessor();
        if (from->GetIncomingCount() == 1 && predecessor && predecessor != to) {
            if (const FlagEntityConnection* incoming = predecessor->FindConnection(from)) {
                before = FlagEntity::PointBeforeEnd(predecessor, *incoming);
                beforeFromRoad = true;
            }
        }
        Vector after;
        const bool afterFromRoad = from->FindContinuationPoint(to, after);

        // Piece -1 leaves the start flag and piece n-1 reaches the destination. With cutEnds an
        // outer piece is dropped when no road continues beyond it, so a leg with one control point
        // and two free ends emits no curve, only its arrows.
        for (int k = -1; k <= n - 1; ++k) {
            if (cutEnds && k == -1 && !beforeFromRoad)
                continue;
            if (cutEnds && k == n - 1 && !afterFromRoad)
                continue;
            Vector p[4];
            FlagEntity::GetPiecePoints(start, end, before, after, cps, k, p);
            // The two inner points get distances a quarter and three quarters of the way. With a =
            // 10, b = 20 and one control point at 4, piece -1 carries 10, 11, 13, 14 and piece 0
            // carries 14, 15.5, 18.5, 20. The last piece ends on b itself, so it agrees with the
            // legs that go on from the destination.
            const float d0 = k < 0 ? a : a + cps[k].GetDistance();
            const float d3 = k == n - 1 ? b : a + cps[k + 1].GetDistance();
            GraphCurvePiece piece;
            piece.points[0] = WithW(p[0], d0);
            piece.points[1] = WithW(p[1], 0.75f * d0 + 0.25f * d3);
            piece.points[2] = WithW(p[2], 0.25f * d0 + 0.75f * d3);
            piece.points[3] = WithW(p[3], d3);
            out.AddCurve(piece);
        }

        // The arrow sits halfway along the middle piece of the leg.
        const int middle = (n + 2) / 2 - 2;
        Vector p[4];
        FlagEntity::GetPiecePoints(start, end, before, after, cps, middle, p);
        arrowBase = WithW(CatmullRom(p[0], p[1], p[2], p[3], 0.5f), 1.0f);
        arrowDirection = UnitDirection(CatmullRomTangent(p[0], p[1], p[2], p[3], 0.5f));
    }

    out.AddArrow(GraphArrow{arrowBase + arrowDirection * kArrowOffset, arrowDirection});
    if (twoWay)
        out.AddArrow(GraphArrow{arrowBase - arrowDirection * kArrowOffset, -arrowDirection});
}

// --- geometry records ------------------------------------------------------------------------------------

void GraphGeometry::AddStraight(const GraphStraightPiece& piece)
{
    straightPieces.Reserve(straightPieces.Count() + 1);
    straightPieces.Add(piece);
}

void GraphGeometry::AddCurve(const GraphCurvePiece& piece)
{
    curvePieces.Reserve(curvePieces.Count() + 1);
    curvePieces.Add(piece);
}

void GraphGeometry::AddArrow(const GraphArrow& arrow)
{
    arrows.Reserve(arrows.Count() + 1);
    arrows.Add(arrow);
}

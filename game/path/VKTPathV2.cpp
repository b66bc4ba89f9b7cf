/*
 * Turns the flags of the scene's path graphs into junctions, where a direction is chosen, and
 * connectors, which lead one way to the next element, and keeps a route through them.
 * BuildFromScene comes first, then SetRoute; each change of the route corrects the junctions ahead
 * before BuildMesh lays out the ribbon. Elements point at each other inside two vectors, so these
 * must not be resized while a route or a pointer from outside is in use. The walks share scratch
 * marks in the elements and clear them when done. ETA markers and junction switching read the
 * onRoute, switchable and distance values that the last BuildMesh left behind.
 */
#include "game/path/VKTPathV2.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/roads/FlagEntity.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Separates the two index spaces in a saved reference: junction 3 is stored as 0x80000003,
// connector 3 as 3.
constexpr uint32_t kJunctionRefBit = 0x80000000u;
constexpr uint32_t kNoElementRef = 0xFFFFFFFFu;
constexpr double kPi = 3.14159265358979323846;

// One flag of the scene while the graph is built.
struct FlagRecord {
    const Entity* flag = nullptr;
    bool junction = false;
    int junctionIndex = -1;
    // First of the flag's connectors in connectors_; a two-way flag owns this one and the next.
    int connectorBase = -1;
    // Record indices by direction of travel, not by the side the other flag lies on: a flag on the
    // -Z side that leads here does so heading +Z and fills in[0]. -1 means no road. inList and
    // outList hold the same entries packed in direction order.
    int in[4] = {-1, -1, -1, -1};
    int out[4] = {-1, -1, -1, -1};
    int inList[4] = {};
    int outList[4] = {};
    int inCount = 0;
    int outCount = 0;
};

}  // namespace

// --- elements -----------------------------------------------------------------------------------------

int PathQuadrantOf(float dx, float dz)
{
    // Rounds the bearing to the nearest quarter turn, counted from +Z towards +X. The 4 keeps the
    // sum positive and the 0.5 rounds: (50, 10) gives about 0.87 + 4.5 = 5.37, so 5 % 4 = 1, and
    // (-1, 0) gives -1 + 4.5 = 3.5, so 3. Two equal points give 0.
    return int(std::trunc(2.0 * std::atan2(double(dx), double(dz)) / kPi + 4.5)) % 4;
}

Vector PathDirectionVector(int direction)
{
    switch (direction) {
    case PATHDIR_PLUS_Z: return Vector(0, 0, 1, 0);
    case PATHDIR_PLUS_X: return Vector(1, 0, 0, 0);
    case PATHDIR_MINUS_Z: return Vector(0, 0, -1, 0);
    case PATHDIR_MINUS_X: return Vector(-1, 0, 0, 0);
    default: return Vector(0, 0, 0, 0);
    }
}

float PathHorizontalDistance2(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

PathElement* PathElement::GetNext() const
{
    if (!junction)
        return static_cast<const PathConnector*>(this)->next;
    // Follows the selected exit even when it is closed; CorrectRoute is what turns junctions away
    // from closed exits. Null means the route ends here.
    return IsPathDirection(direction) ? static_cast<const PathJunction*>(this)->outputs[direction] : nullptr;
}

int PathJunction::CountOutputs() const
{
    int count = 0;
    for (const PathElement* output : outputs)
        count += output ? 1 : 0;
    return count;
}

// --- the graph ----------------------------------------------------------------------------------------

int VKTPathV2::IndexOf(const PathElement* element) const
{
    if (!element)
        return -1;
    if (element->IsJunction()) {
        if (junctions_.empty())
            return -1;
        const auto* j = static_cast<const PathJunction*>(element);
        // The index is the distance from the start of the vector, which is why an empty vector is
        // ruled out first.
        const ptrdiff_t index = j - junctions_.data();
        return index >= 0 && index < ptrdiff_t(junctions_.size()) ? int(index) : -1;
    }
    if (connectors_.empty())
        return -1;
    const auto* c = static_cast<const PathConnector*>(element);
    const ptrdiff_t index = c - connectors_.data();
    return index >= 0 && index < ptrdiff_t(connectors_.size()) ? int(index) : -1;
}

// previous_ and next_ point into the vectors and have to go with them. start_ and box_ keep their
// values, and a mesh built now has an empty strip.
void VKTPathV2::Clear(bool buildMesh)
{
    junctions_.clear();
    connectors_.clear();
    previous_ = nullptr;
    next_ = nullptr;
    heading_ = PATHDIR_NONE;
    viewMode_ = PATHVIEW_TACTICAL;
    routeLength_ = 0.0f;
    scroll_ = 0.0f;
    etaMarkers_.clear();
    if (buildMesh)
        BuildMesh();
}

void VKTPathV2::BuildFromScene(bool buildMesh)
{
    Clear(false);
    visible_ = true;
    // Starts inside out so that the first flag sets both corners. The height is opened up
    // afterwards, which leaves only x and z as limits.
    box_ = BoundingBox4(Vector(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX), Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX));

    // Flags of every path graph, in entity order.
    std::vector<FlagRecord> records;
    std::unordered_map<const Entity*, int> recordOf;
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity()) {
        if (!EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_GRAPH))
            continue;
        const char* scriptClass = entity->GetScriptClassName();
        if (!scriptClass || std::strcmp(scriptClass, kGraphScriptClass) != 0)
            continue;
        for (int i = 0; i < entity->GetChildrenCount(); ++i) {
            Entity* child = entity->GetChild(i);
            if (!child || !EntityTypeHierarchy::IsKindOf(child->GetType(), ENTITY_FLAG) || recordOf.count(child))
                continue;
            recordOf[child] = int(records.size());
            FlagRecord record;
            record.flag = child;
            records.push_back(record);
            box_.Expand(child->GetGlobalPosition());
        }
    }
    box_.Min.y = -FLT_MAX;
    box_.Max.y = FLT_MAX;
    if (records.empty()) {
        if (buildMesh)
            BuildMesh();
        return;
    }

    // Directions of every leg between two path flags.
    for (size_t k = 0; k < records.size(); ++k) {
        const auto* flag = static_cast<const FlagEntity*>(records[k].flag);
        const Vector from = flag->GetGlobalPosition();
        for (int i = 0; i < flag->GetNeighbourCount(); ++i) {
            const FlagEntity* target = flag->GetNeighbour(i);
            const auto found = target ? recordOf.find(target) : recordOf.end();
            if (found == recordOf.end())
                continue;
            const Vector to = target->GetGlobalPosition();
            const int v = PathQuadrantOf(to.x - from.x, to.z - from.z);
            // There is room for one leg per quadrant, so if two neighbours lie in the same
            // quadrant the later one stays.
            records[size_t(found->second)].in[v] = int(k);
            records[k].out[v] = found->second;
        }
    }

    // Connector flags and junctions.
    int connectorCount = 0;
    int junctionCount = 0;
    for (FlagRecord& record : records) {
        for (int d = 0; d < 4; ++d) {
            if (record.in[d] >= 0)
                record.inList[record.inCount++] = record.in[d];
            if (record.out[d] >= 0)
                record.outList[record.outCount++] = record.out[d];
        }
        bool connector = false;
        // A connector offers no choice: one road in and one out, or two of each that join the same
        // two flags. The end of a two-way road has one of each and so is a connector that leads
        // back. Everything else is a junction, also a flag with no roads or a one-way dead end.
        if (record.inCount == record.outCount) {
            if (record.inCount == 1)
                connector = true;
            else if (record.inCount == 2)
                connector = (record.inList[0] == record.outList[0] && record.inList[1] == record.outList[1]) ||
                            (record.inList[0] == record.outList[1] && record.inList[1] == record.outList[0]);
        }
        if (connector) {
            record.connectorBase = connectorCount;
            connectorCount += record.outCount;
        } else {
            record.junction = true;
            record.junctionIndex = junctionCount++;
        }
    }
    // Both vectors get their final size before the first pointer into them is taken; growing them
    // later would leave outputs, next and neighbours dangling.
    connectors_.resize(size_t(connectorCount));
    junctions_.resize(size_t(junctionCount));

    // The element a road from flag `from` arrives at on flag `to`.
    auto arrival = [&](int to, int from) -> PathElement* {
        const FlagRecord& c = records[size_t(to)];
        if (c.junction)
            return &junctions_[size_t(c.junctionIndex)];
        // Connector w leads to outList[w], so a road from outList[0] has to arrive at connector 1,
        // which carries on to outList[1], and the other way round. Picking the other one would
        // send the route straight back.
        if (c.outCount == 2)
            return &connectors_[size_t(c.connectorBase + (c.outList[0] == from ? 1 : 0))];
        if (c.outCount == 1)
            return &connectors_[size_t(c.connectorBase)];
        return nullptr;
    };

    for (size_t k = 0; k < records.size(); ++k) {
        const FlagRecord& record = records[k];
        const Vector position = record.flag->GetGlobalPosition();
        if (record.junction) {
            PathJunction& j = junctions_[size_t(record.junctionIndex)];
            j.position = position;
            const Vector& forward = record.flag->GetGlobalLocationMatrix().v[2];
            // Uses the same quarter turns as PathQuadrantOf, here from the flag's forward axis:
            // -90 degrees gives 270 / 90 + 0.5 = 3.5, so 3.
            const double degrees = std::atan2(double(forward.x), double(forward.z)) * 180.0 / kPi;
            const int facing = int(std::trunc((degrees + 360.0) / 90.0 + 0.5)) % 4;
            for (int d = 0; d < 4; ++d)
                if (record.out[d] >= 0)
                    j.outputs[d] = arrival(record.out[d], int(k));
            j.direction = facing;
            // The first exit from the facing upwards is selected: facing 1 with roads only at 0
            // and 3 tries 1, 2, 3 and takes 3. A junction without exits keeps its facing, and
            // GetNext returns null there.
            for (int i = 0; i < 4; ++i) {
                if (j.outputs[(facing + i) & 3]) {
                    j.direction = (facing + i) & 3;
                    break;
                }
            }
            continue;
        }
        for (int w = 0; w < record.outCount; ++w) {
            PathConnector& c = connectors_[size_t(record.connectorBase + w)];
            c.position = position;
            c.next = arrival(record.outList[w], int(k));
            for (int d = 0; d < 4; ++d) {
                if (record.out[d] == record.outList[w]) {
                    c.direction = d;
                    break;
                }
            }
        }
        if (record.outCount == 2) {
            // The two connectors of a flag are the two ways along one road. Each knows the other
            // by index, which is how WayBack and IsUTurn recognise the road back.
            connectors_[size_t(record.connectorBase)].twin = record.connectorBase + 1;
            connectors_[size_t(record.connectorBase + 1)].twin = record.connectorBase;
        }
    }

    // Neighbours: the next junction along each exit.
    for (PathJunction& j : junctions_) {
        for (int d = 0; d < 4; ++d) {
            PathElement* e = j.outputs[d];
            // The visited mark ends the walk on a ring of connectors that never meets a junction.
            // A road that returns to the junction it left counts as no neighbour.
            while (e && !e->IsJunction() && !e->visited) {
                e->visited = true;
                e = static_cast<PathConnector*>(e)->next;
            }
            j.neighbours[d] = e && e->IsJunction() && e != &j ? static_cast<PathJunction*>(e) : nullptr;
            ClearScratch();
        }
    }
    if (buildMesh)
        BuildMesh();
}

// Walks take a visited or marked element as the end of the road, so each one has to clear up
// before the next starts, or that one would stop short.
void VKTPathV2::ClearScratch()
{
    for (PathJunction& j : junctions_) {
        j.visited = false;
        j.marked = false;
        j.entry = PATHDIR_NONE;
        j.back = nullptr;
    }
    for (PathConnector& c : connectors_) {
        c.visited = false;
        c.marked = false;
        c.entry = PATHDIR_NONE;
        c.back = nullptr;
    }
}

// --- the route ----------------------------------------------------------------------------------------

void VKTPathV2::SetRoute(const Vector* startPosition, PathElement* previous, PathElement* next, int heading,
                         int viewMode)
{
    viewMode_ = viewMode == PATHVIEW_BATTLE ? PATHVIEW_BATTLE : PATHVIEW_TACTICAL;
    if (startPosition)
        start_ = *startPosition;
    previous_ = previous;
    next_ = next;
    // Without a next element the route starts at the junction nearest to start_, so start_ has to
    // be set before this. In a graph without junctions the route stays empty.
    if (!next_) {
        const int nearest = FindNearestNodeIndex(&start_);
        next_ = nearest >= 0 ? &junctions_[size_t(nearest)] : nullptr;
    }
    heading_ = IsPathDirection(heading) ? heading : PATHDIR_NONE;
    // The order matters: the mesh is laid along the corrected directions, and scroll_ takes the
    // length that BuildMesh has just summed up.
    CorrectRoute();
    BuildMesh();
    scroll_ = routeLength_;
}

// arrivalDirection becomes the direction of the last connector before the junction, or stays
// heading_ if next_ is a junction itself. The result is null when the connectors run out or go
// round in a ring.
PathJunction* VKTPathV2::FindFirstRouteJunction(int& arrivalDirection)
{
    arrivalDirection = heading_;
    if (!next_)
        return nullptr;
    if (next_->IsJunction())
        return static_cast<PathJunction*>(next_);
    PathElement* e = next_;
    PathJunction* found = nullptr;
    while (e && !e->IsJunction() && !e->visited) {
        e->visited = true;
        arrivalDirection = e->direction;
        e = static_cast<PathConnector*>(e)->next;
    }
    if (e && e->IsJunction())
        found = static_cast<PathJunction*>(e);
    ClearScratch();
    return found;
}

bool VKTPathV2::IsUTurn(const PathJunction* p, const PathJunction* q) const
{
    // Leading back to P is not enough, as Q may return by a different road and make a proper loop.
    // Only the same road counts: a direct one taken in reverse, or one whose last connector is the
    // twin of the first connector on Q's exit.
    if (!IsPathDirection(p->direction) || !IsPathDirection(q->direction) || q->neighbours[q->direction] != p)
        return false;
    if (p->outputs[p->direction] == q && q->direction == ReversePathDirection(p->direction))
        return true;
    // The road from P ends in a connector whose twin is Q's way out: the same road back.
    const PathConnector* last = nullptr;
    int guard = GetConnectorCount();
    for (PathElement* e = p->outputs[p->direction]; e && !e->IsJunction() && guard-- >= 0;
         e = static_cast<PathConnector*>(e)->next)
        last = static_cast<const PathConnector*>(e);
    return last && last->twin >= 0 && q->outputs[q->direction] == &connectors_[size_t(last->twin)];
}

// Goes from junction to junction in route order, because TurnJunction finds the way back by
// walking from next_ and needs the choices before it settled. The seen list ends the pass on a
// route that loops, so each junction is handled once at most.
void VKTPathV2::CorrectRoute()
{
    int arrival = PATHDIR_NONE;
    PathJunction* first = FindFirstRouteJunction(arrival);
    if (!first)
        return;
    if ((IsPathDirection(arrival) && first->direction == ReversePathDirection(arrival)) ||
        !first->open[first->direction & 3])
        TurnJunction(first, 1);

    std::vector<bool> seen(junctions_.size(), false);
    PathJunction* p = first;
    seen[size_t(IndexOf(p))] = true;
    while (true) {
        PathJunction* q = IsPathDirection(p->direction) ? p->neighbours[p->direction] : nullptr;
        if (!q || seen[size_t(IndexOf(q))])
            break;
        seen[size_t(IndexOf(q))] = true;
        // The closed exit is dealt with first, so that the U-turn test sees the direction that
        // will really be used.
        if (!q->open[q->direction & 3])
            TurnJunction(q, 1);
        if (IsUTurn(p, q))
            TurnJunction(q, 1);
        p = q;
    }
}

// The element to step onto to return the way the route came. A junction stands for both directions
// and is its own way back, a connector has its twin, and a one-way connector has none, which gives
// null.
PathElement* VKTPathV2::WayBack(const PathElement* element)
{
    if (!element)
        return nullptr;
    if (element->IsJunction())
        return const_cast<PathElement*>(element);
    const int twin = element->twin;
    return twin >= 0 && twin < GetConnectorCount() ? &connectors_[size_t(twin)] : nullptr;
}

// Selects the next open exit that does not lead back along the road the route arrives by. If the
// junction is next_ itself nothing comes before it, so no exit is ruled out.
void VKTPathV2::TurnJunction(PathJunction* junction, int step)
{
    if (!junction)
        return;
    const PathElement* last = nullptr;
    for (PathElement* e = next_; e && e != junction && !e->visited; e = e->GetNext()) {
        e->visited = true;
        last = e;
    }
    ClearScratch();
    const PathElement* wayBack = WayBack(last);
    for (int i = 0; i < 4; ++i) {
        // With step 1 and direction 3 the order is 0, 1, 2, 3: the present exit comes last and is
        // kept if no other one will do. If none qualifies, the direction stays as it was.
        const int d = (junction->direction + step + i) & 3;
        if (junction->open[d] && junction->outputs[d] && junction->outputs[d] != wayBack) {
            junction->direction = d;
            return;
        }
    }
}

// Handles a route that enters target by one road, goes round a loop and comes back to it.
// Switching then runs the loop the other way: T, A, B, T becomes T, B, A, T. Returns false without
// changing a direction if the route has another shape, and the caller turns the junction instead.
bool VKTPathV2::ReverseLoopAt(PathJunction* target)
{
    if (!target || target == next_)
        return false;
    // Walk the route, each element learning the way back to the one before it.
    PathElement* last = nullptr;
    PathElement* repeated = nullptr;
    PathElement* firstBack = nullptr;
    int entry = heading_;
    for (PathElement* e = next_; e;) {
        if (e->visited) {
            repeated = e;
            break;
        }
        e->visited = true;
        e->back = WayBack(last);
        if (e == target)
            firstBack = e->back;
        if (IsPathDirection(entry) && e->direction == ReversePathDirection(entry))
            break;  // a U-turn
        entry = e->direction;
        last = e;
        e = e->GetNext();
    }
    bool applies = repeated == target;
    if (applies) {
        // Besides the road the route first came in by there must be exactly two exits, the two
        // ends of the loop. With more, turning on to the next exit is still a real choice.
        int others = 0;
        for (const PathElement* output : target->outputs)
            others += output && output != firstBack ? 1 : 0;
        applies = others == 2;
    }
    if (applies) {
        // Overwrites what target learnt on its first visit: from now on its way back is the end of
        // the loop, so the walk below sets off from there and meets the loop's elements in
        // reverse.
        target->back = WayBack(last);
        // Along the new choices every junction takes the way back it learnt.
        for (PathElement* e = target; e && !e->marked; e = e->GetNext()) {
            e->marked = true;
            if (!e->IsJunction() || !e->back)
                continue;
            auto* j = static_cast<PathJunction*>(e);
            for (int d = 0; d < 4; ++d) {
                if (j->outputs[d] == j->back) {
                    j->direction = d;
                    break;
                }
            }
        }
    }
    ClearScratch();
    return applies;
}

bool VKTPathV2::SwitchJunctionNear(const Vector* position, float radius)
{
    if (!position || (modalPauseCount_ && modalPauseCount_() > 0))
        return false;
    PathJunction* best = nullptr;
    // Only a junction strictly nearer than radius counts, and only one that the last BuildMesh
    // found switchable.
    float bestDistance2 = radius * radius;
    for (PathJunction& j : junctions_) {
        if (!j.switchable)
            continue;
        const float d2 = PathHorizontalDistance2(j.position, *position);
        if (d2 < bestDistance2) {
            best = &j;
            bestDistance2 = d2;
        }
    }
    if (!best)
        return false;
    if (!ReverseLoopAt(best))
        TurnJunction(best, 1);
    // Junctions further on may now be reached from another side, so their exits are checked again.
    // The distance is read before BuildMesh writes new ones.
    CorrectRoute();
    scroll_ = best->distance;
    BuildMesh();
    return true;
}

// Opens or closes a road at both ends, which requires each junction to be the other's neighbour.
// If two roads join the same pair, the exit with the higher direction is used at each end. The
// route and mesh stay as they are until SetRoute or SwitchJunctionNear runs.
bool VKTPathV2::SetConnectionOpen(int junctionA, int junctionB, bool open)
{
    PathJunction* a = GetJunction(junctionA);
    PathJunction* b = GetJunction(junctionB);
    if (!a || !b || a == b)
        return false;
    int da = -1;
    int db = -1;
    for (int d = 0; d < 4; ++d) {
        if (a->neighbours[d] == b)
            da = d;
        if (b->neighbours[d] == a)
            db = d;
    }
    if (da < 0 || db < 0)
        return false;
    a->open[da] = open ? 1 : 0;
    b->open[db] = open ? 1 : 0;
    return true;
}

bool VKTPathV2::SetExitOpen(int junction, int direction, bool open)
{
    PathJunction* j = GetJunction(junction);
    if (!j || !IsPathDirection(direction))
        return false;
    // Affects this end only; the junction across keeps its own exit as it was.
    j->open[direction] = open ? 1 : 0;
    return true;
}

int VKTPathV2::FindNearestNodeIndex(const Vector* position) const
{
    if (!position)
        return -1;
    int best = -1;
    float bestDistance2 = FLT_MAX;
    for (size_t i = 0; i < junctions_.size(); ++i) {
        const float d2 = PathHorizontalDistance2(junctions_[i].position, *position);
        if (best < 0 || d2 < bestDistance2) {
            best = int(i);
            bestDistance2 = d2;
        }
    }
    return best;
}

PathElement* VKTPathV2::FindNearestPathPoint(const Vector* position)
{
    if (!position)
        return nullptr;
    PathElement* best = nullptr;
    float bestDistance2 = FLT_MAX;
    auto consider = [&](PathElement& e) {
        const float d2 = PathHorizontalDistance2(e.position, *position);
        if (!best || d2 < bestDistance2) {
            best = &e;
            bestDistance2 = d2;
        }
    };
    // Junctions go first and only a strictly smaller distance replaces the best, so a junction
    // wins a tie with a connector.
    for (PathJunction& j : junctions_)
        consider(j);
    for (PathConnector& c : connectors_)
        consider(c);
    return best;
}

bool VKTPathV2::IsOnRoute(const PathElement* element) const
{
    if (!element)
        return false;
    if (element->onRoute)
        return true;
    // The twin is the same piece of road in the other direction, so an element counts as on the
    // route when either of them is.
    const int twin = element->IsJunction() ? -1 : element->twin;
    return twin >= 0 && twin < GetConnectorCount() && connectors_[size_t(twin)].onRoute;
}

// --- ETA markers ------------------------------------------------------------------------------------

float VKTPathV2::GetEta(const PathJunction* junction) const
{
    const float speed = gUnitsConfig ? gUnitsConfig->GetRegimentParams().squadSpeed : 0.0f;
    return junction && speed > 0.0f ? junction->distance / speed : 0.0f;
}

// Markers count from a reference time, the smallest ETA among the named nodes that are on the
// route; junctions before it get none. With ETAs of 10, 25 and 40 and a reference of 25 the
// markers show 0 and 15. If names are given but none is on the route there are no markers, and
// without names the reference is 0.
void VKTPathV2::UpdateEtaMarkers()
{
    etaMarkers_.clear();
    if (!gGameSession || !gGameSession->AreETAMarkersVisible())
        return;
    float reference = 0.0f;
    const DynArray<NameString>& nodes = gGameSession->GetETAMarkersNodes();
    if (!nodes.IsEmpty()) {
        bool found = false;
        for (int i = 0; i < nodes.Count(); ++i) {
            const Entity* entity = gEntityManager.FindEntityByName(nodes[i].c_str());
            if (!entity)
                continue;
            const Vector position = entity->GetGlobalPosition();
            const PathElement* e = FindNearestPathPoint(&position);
            if (!e || !e->IsJunction() || !e->onRoute)
                continue;
            const float eta = GetEta(static_cast<const PathJunction*>(e));
            if (!found || eta < reference)
                reference = eta;
            found = true;
        }
        if (!found)
            return;
    }
    for (const PathJunction& j : junctions_) {
        const float eta = GetEta(&j);
        if (j.onRoute && eta >= reference)
            etaMarkers_.push_back({j.position, eta - reference});
    }
}

// --- checkpoint -------------------------------------------------------------------------------------

bool VKTPathV2::SaveState(FileWriter& out) const
{
    bool ok = out.WriteValue(uint32_t(junctions_.size()));
    for (const PathJunction& j : junctions_) {
        ok = ok && out.WriteValue(int32_t(j.direction)) && out.WriteValue(j.distance);
        ok = ok && out.Write(j.open, 4);
    }
    ok = ok && out.WriteValue(uint32_t(connectors_.size()));
    for (const PathConnector& c : connectors_)
        ok = ok && out.WriteValue(int32_t(c.direction));
    return ok;
}

// Reads and checks everything before touching the graph, so a failed load leaves it unchanged.
// BuildFromScene must have run first, since the counts have to match. Neither the route nor the
// mesh is rebuilt here.
bool VKTPathV2::LoadState(FileReader& in)
{
    struct JunctionState {
        int32_t selected;
        float distance;
        uint8_t open[4];
    };
    uint32_t junctionCount = 0;
    if (!in.ReadValue(junctionCount) || junctionCount != junctions_.size()) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "VKTPathV2: the saved road path has %u junctions, the scene's %u",
                             junctionCount, uint32_t(junctions_.size()));
        return false;
    }
    std::vector<JunctionState> states(junctionCount);
    for (JunctionState& s : states) {
        if (!in.ReadValue(s.selected) || !in.ReadValue(s.distance) || !in.Read(s.open, 4))
            return false;
    }
    uint32_t connectorCount = 0;
    if (!in.ReadValue(connectorCount) || connectorCount != connectors_.size()) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "VKTPathV2: the saved road path has %u connectors, the scene's %u",
                             connectorCount, uint32_t(connectors_.size()));
        return false;
    }
    std::vector<int32_t> directions(connectorCount);
    for (int32_t& d : directions)
        if (!in.ReadValue(d))
            return false;
    for (size_t i = 0; i < states.size(); ++i) {
        PathJunction& j = junctions_[i];
        // An invalid saved direction leaves the present one in place.
        j.direction = IsPathDirection(states[i].selected) ? states[i].selected : j.direction;
        j.distance = states[i].distance;
        for (int d = 0; d < 4; ++d)
            j.open[d] = states[i].open[d] ? 1 : 0;
    }
    for (size_t i = 0; i < directions.size(); ++i)
        if (IsPathDirection(directions[i]))
            connectors_[i].direction = directions[i];
    return true;
}

bool VKTPathV2::WriteElementRef(FileWriter& out, const PathElement* element) const
{
    const int index = IndexOf(element);
    uint32_t ref = kNoElementRef;
    if (index >= 0)
        ref = element->IsJunction() ? (uint32_t(index) | kJunctionRefBit) : uint32_t(index);
    return out.WriteValue(ref);
}

PathElement* VKTPathV2::ReadElementRef(FileReader& in)
{
    uint32_t ref = kNoElementRef;
    // The value for no element also has the junction bit set, so it must be tested first. A failed
    // read gives null as well, and the caller cannot tell the two apart.
    if (!in.ReadValue(ref) || ref == kNoElementRef)
        return nullptr;
    if (ref & kJunctionRefBit)
        return GetJunction(int(ref & ~kJunctionRefBit));
    return ref < uint32_t(connectors_.size()) ? &connectors_[ref] : nullptr;
}

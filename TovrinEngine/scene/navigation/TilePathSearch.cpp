/*
 * Runs an A* search over a grid of walk map cells and turns the result into a list of points.
 * Start picks the start cell, marks the goal cells and opens the start; Step, called until it
 * answers 0, takes the cheapest open cell and opens its neighbours; GetPath then walks back from
 * the result. The open list is a binary heap ordered by f, and the state word of an open cell
 * holds its place in that heap, so entries have to move through Place. The directions kept in the
 * same words make up the path.
 */
#include "scene/navigation/TilePathSearch.h"

#include "core/base/GameConsole.h"

namespace {

// Per-cell search state: one 16-bit word.
constexpr uint16_t kOpen = 1;
constexpr uint16_t kClosed = 2;  // also the visited mark of the goal flood
constexpr uint16_t kGoal = 4;
constexpr int kDirectionShift = 3;
constexpr uint16_t kDirectionMask = 0x38;
// The upper ten bits hold the heap index, 0 to 1023. An insertion briefly makes 1023 entries, so
// the highest index is 1022 and still fits. Example: an open cell with direction 6 at heap index 5
// has the word 1 + (6 << 3) + (5 << 6) = 369.
constexpr int kIndexShift = 6;
constexpr uint16_t kLowBits = 0x3F;

// Neighbours in the order that decides ties and the stored direction.
constexpr int kDx[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kDz[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
// The diagonal factor is 1.41421 as written, not the square root of 2.
constexpr float kCost[8] = {1.41421f, 1.0f, 1.41421f, 1.0f, 1.0f, 1.41421f, 1.0f, 1.41421f};

// Walk map errors go to the data channel.
constexpr int kPathChannel = CHANNEL_DATA;

uint16_t WithIndex(uint16_t state, int index)
{
    return uint16_t((state & kLowBits) | (uint32_t(index) << kIndexShift));
}

int IndexOf(uint16_t state)
{
    return state >> kIndexShift;
}

}  // namespace

TilePathSearch::TilePathSearch()
{
    open_.Reserve(int(kInitialOpenCapacity));
}

TilePathSearch::~TilePathSearch() = default;

void TilePathSearch::Reset(const WalkMapCells* map)
{
    insertions_ = 0;
    open_.Clear();
    startCell_ = resultCell_ = bestCell_ = TILE_NO_CELL;
    startPosition_ = goalPosition_ = Vector(0, 0, 0, 1);
    maxCost_ = 0.0f;
    bestH_ = 3.4028235e38f;
    truncated_ = false;
    map_ = map;
    width_ = map ? map->GetWidth() : 0;
    height_ = map ? map->GetHeight() : 0;
    // Emptied first so that no word of the last search lives on. The search counts on words that
    // start at zero: a leftover closed bit would hide a cell from it.
    state_.Resize(0);
    state_.Resize(int(width_ * height_));
}

bool TilePathSearch::IsPassable(uint32_t x, uint32_t z) const
{
    // Exactly the value 1 passes: a cell with both low bits set is blocked, and so is one with
    // neither.
    return (map_->GetCellFlags(x, z) & 3) == 1;
}

float TilePathSearch::HeuristicOf(uint32_t x, uint32_t z) const
{
    // The straight line to the goal position itself, not to the closest goal cell, so
    // goalPosition_ must be set before a cell is inserted.
    return map_->GetCellPosition(x, z).Distance(goalPosition_);
}

// --- start ------------------------------------------------------------------------------------

bool TilePathSearch::Start(const WalkMapCells* map, const Vector& start, const Vector& goal, uint32_t options,
                           float maxCost)
{
    if (!map)
        return false;
    Reset(map);
    // Reset leaves the options alone. They are set here because MarkGoal already reads them.
    options_ = options;

    const uint32_t startCell = FindStartCell(start);
    if (startCell == TILE_NO_CELL) {
        gConsole.PrintErrorf(kPathChannel, "Cannot find path. Source tile cannot be found at position %f,%f,%f",
                             double(start.x), double(start.y), double(start.z));
        Reset(map);
        return false;
    }
    goalPosition_ = goal;
    if (!MarkGoal(goal)) {
        gConsole.PrintErrorf(kPathChannel, "Cannot find path. Destination tile cannot be found at position %f,%f,%f",
                             double(goal.x), double(goal.y), double(goal.z));
        Reset(map);
        return false;
    }

    startCell_ = startCell;
    startPosition_ = start;
    maxCost_ = maxCost;
    const uint32_t x = TileCellX(startCell);
    const uint32_t z = TileCellZ(startCell);
    Insert(x, z, 0.0f, HeuristicOf(x, z));
    return true;
}

// Tries the block of 11 by 11 cells around the start and takes the passable cell whose position is
// nearest. Equal distances keep the one met first, with the lower z and then the lower x. A start
// position off the map fails at once, even with passable cells close by.
uint32_t TilePathSearch::FindStartCell(const Vector& start) const
{
    const uint32_t cell = map_->GetCell(start);
    if (cell == TILE_NO_CELL)
        return TILE_NO_CELL;
    const int cx = int(TileCellX(cell));
    const int cz = int(TileCellZ(cell));
    uint32_t best = TILE_NO_CELL;
    float bestDistance2 = 3.4028235e38f;
    for (int dz = -kStartSearchRadius; dz <= kStartSearchRadius; ++dz) {
        for (int dx = -kStartSearchRadius; dx <= kStartSearchRadius; ++dx) {
            const int x = cx + dx;
            const int z = cz + dz;
            if (!Inside(x, z) || !IsPassable(uint32_t(x), uint32_t(z)))
                continue;
            const float distance2 = map_->GetCellPosition(uint32_t(x), uint32_t(z)).Distance2(start);
            if (distance2 < bestDistance2) {
                bestDistance2 = distance2;
                best = TileCellId(uint32_t(x), uint32_t(z));
            }
        }
    }
    return best;
}

bool TilePathSearch::MarkGoal(const Vector& goal)
{
    const uint32_t cell = map_->GetCell(goal);
    if (cell == TILE_NO_CELL)
        return false;
    const uint32_t gx = TileCellX(cell);
    const uint32_t gz = TileCellZ(cell);
    if (IsPassable(gx, gz)) {
        State(gx, gz) |= kGoal;
        return true;
    }
    if (options_ & TILEPATH_STRICT_GOAL)
        return false;

    // The goal lies in a blocked region: every walkable cell bordering the
    // region becomes a goal. The flood runs through blocked cells only.
    bool marked = false;
    // An explicit stack in place of recursion, since a blocked region can be as large as the map.
    // The closed bit is set when a cell is pushed, so no cell is pushed twice. These marks stay
    // behind but do not disturb Step, which passes over blocked cells anyway.
    DynArray<uint32_t> stack;
    stack.Reserve(512);
    State(gx, gz) |= kClosed;
    stack.Add(cell);
    while (!stack.IsEmpty()) {
        const uint32_t current = stack[stack.Count() - 1];
        stack.Resize(stack.Count() - 1);
        const int x = int(TileCellX(current));
        const int z = int(TileCellZ(current));
        for (int d = 0; d < 8; ++d) {
            const int nx = x + kDx[d];
            const int nz = z + kDz[d];
            // Border rows and columns are never entered.
            if (nx <= 0 || nz <= 0 || uint32_t(nx) >= width_ - 1 || uint32_t(nz) >= height_ - 1)
                continue;
            uint16_t& state = State(uint32_t(nx), uint32_t(nz));
            if (IsPassable(uint32_t(nx), uint32_t(nz))) {
                state |= kGoal;
                marked = true;
            } else if (!(state & kClosed)) {
                state |= kClosed;
                stack.Add(TileCellId(uint32_t(nx), uint32_t(nz)));
            }
        }
    }
    // False when no walkable cell borders the region, which makes Start fail.
    return marked;
}

// --- the open list ------------------------------------------------------------------------------

void TilePathSearch::Place(int index, const OpenEntry& entry)
{
    open_[index] = entry;
    uint16_t& state = State(entry.x, entry.z);
    // The heap index in the state word must follow the entry at every move; Step uses it to find
    // an open cell without searching the heap.
    state = WithIndex(state, index);
}

void TilePathSearch::SiftUp(int index)
{
    // Copied out because Place overwrites this slot when the parent comes down. The last Place is
    // needed even if nothing moved: it records the index of a newly added entry.
    const OpenEntry entry = open_[index];
    while (index > 0) {
        const int parent = (index - 1) / 2;
        if (!(entry.f < open_[parent].f))
            break;
        Place(index, open_[parent]);
        index = parent;
    }
    Place(index, entry);
}

// The caller has already stored the direction. If the list overflows, the cell dropped may be the
// very one just inserted.
void TilePathSearch::Insert(uint32_t x, uint32_t z, float g, float h)
{
    ++insertions_;
    State(x, z) |= kOpen;
    open_.Add(OpenEntry{uint16_t(x), uint16_t(z), g, h, g + h});
    SiftUp(open_.Count() - 1);
    if (open_.Count() > kMaxOpenCells)
        DropCostliest();
}

// The open list is full: the cell least likely to be taken (the highest f,
// always a leaf of the heap) leaves it, so the search keeps its best hopes.
void TilePathSearch::DropCostliest()
{
    const int count = open_.Count();
    // Leaves start at count / 2: with 1023 entries they are 511 to 1022, so half the heap is
    // scanned.
    int worst = count / 2;
    for (int i = count / 2 + 1; i < count; ++i)
        if (open_[i].f > open_[worst].f)
            worst = i;
    const OpenEntry dropped = open_[worst];
    // Clears the open bit and the index but keeps direction, closed and goal bits. Being neither
    // open nor closed, the cell can be inserted again from another neighbour.
    State(dropped.x, dropped.z) &= uint16_t(~kOpen & kLowBits);
    const OpenEntry last = open_[count - 1];
    open_.Resize(count - 1);
    // The last entry fills the gap. It comes from another branch and may be cheaper than its new
    // parent, so it can have to rise; a leaf has no children, so it never has to sink.
    if (worst != count - 1) {
        Place(worst, last);
        SiftUp(worst);
    }
    if (!truncated_)
        gConsole.PrintWarningf(kPathChannel, "TilePathSearch: open list full at %d cells; the costliest are dropped",
                               kMaxOpenCells);
    truncated_ = true;
}

// The list must not be empty. The last entry is taken off the end and sinks from the root, the
// cheaper child moving up each time, until neither child is cheaper than it.
TilePathSearch::OpenEntry TilePathSearch::RemoveMinimum()
{
    const OpenEntry top = open_[0];
    State(top.x, top.z) &= uint16_t(~kOpen & kLowBits);
    const int count = open_.Count() - 1;
    const OpenEntry last = open_[count];
    open_.Resize(count);
    if (count == 0)
        return top;
    int index = 0;
    for (;;) {
        const int left = 2 * index + 1;
        if (left >= count)
            break;
        int child = left;
        if (left + 1 < count && open_[left + 1].f < open_[left].f)
            child = left + 1;
        if (!(last.f > open_[child].f))
            break;
        Place(index, open_[child]);
        index = child;
    }
    Place(index, last);
    return top;
}

// --- stepping ---------------------------------------------------------------------------------------

bool TilePathSearch::RefineGoal(uint32_t x, uint32_t z)
{
    // A goal cell without goal neighbours is the result as it stands.
    bool goalAround = false;
    for (int d = 0; d < 8 && !goalAround; ++d) {
        const int nx = int(x) + kDx[d];
        const int nz = int(z) + kDz[d];
        goalAround = Inside(nx, nz) && (State(uint32_t(nx), uint32_t(nz)) & kGoal);
    }
    if (!goalAround)
        return true;

    // A region of goal cells: only the one nearest the goal position stays a goal.
    uint32_t nearest = TileCellId(x, z);
    float nearestDistance = HeuristicOf(x, z);
    State(x, z) &= uint16_t(~kGoal);
    DynArray<uint32_t> stack;
    stack.Add(nearest);
    while (!stack.IsEmpty()) {
        const uint32_t current = stack[stack.Count() - 1];
        stack.Resize(stack.Count() - 1);
        for (int d = 0; d < 8; ++d) {
            const int nx = int(TileCellX(current)) + kDx[d];
            const int nz = int(TileCellZ(current)) + kDz[d];
            if (!Inside(nx, nz))
                continue;
            uint16_t& state = State(uint32_t(nx), uint32_t(nz));
            if (!(state & kGoal))
                continue;
            // Cleared before the push, so the flood visits a cell once and ends.
            state &= uint16_t(~kGoal);
            const float distance = HeuristicOf(uint32_t(nx), uint32_t(nz));
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = TileCellId(uint32_t(nx), uint32_t(nz));
            }
            stack.Add(TileCellId(uint32_t(nx), uint32_t(nz)));
        }
    }
    State(TileCellX(nearest), TileCellZ(nearest)) |= kGoal;
    // When another cell is nearer, this one has lost its goal bit and Step expands it like an
    // ordinary cell, on the way to the one goal left in the region.
    return nearest == TileCellId(x, z);
}

int TilePathSearch::Step(uint32_t maxSteps)
{
    if (!map_)
        return 0;
    uint32_t taken = 0;
    const float cellSize = map_->GetCellSize();
    while (!open_.IsEmpty()) {
        // Tested before the count goes up, so maxSteps = 0 still takes one cell. A list that runs
        // empty on the last allowed cell ends the search in the same call.
        if (taken > maxSteps)
            return 1;
        ++taken;
        const OpenEntry entry = RemoveMinimum();
        const uint32_t x = entry.x;
        const uint32_t z = entry.z;
        // The closest approach so far, used as the result if no goal is reached.
        if (entry.h < bestH_) {
            bestH_ = entry.h;
            bestCell_ = TileCellId(x, z);
        }
        State(x, z) |= kClosed;

        if ((State(x, z) & kGoal) && RefineGoal(x, z)) {
            resultCell_ = TileCellId(x, z);
            // With the list empty, a later Step does nothing and keeps the result.
            open_.Clear();
            return 0;
        }
        // The limit applies to the cell being expanded, not to its neighbours. With cell size 1
        // and a limit of 10, a cell at 9.9 still opens a diagonal neighbour at about 11.31.
        if (!(entry.g < maxCost_))
            continue;
        for (int d = 0; d < 8; ++d) {
            const int nx = int(x) + kDx[d];
            const int nz = int(z) + kDz[d];
            if (!Inside(nx, nz))
                continue;
            uint16_t& state = State(uint32_t(nx), uint32_t(nz));
            if ((state & kClosed) || !IsPassable(uint32_t(nx), uint32_t(nz)))
                continue;
            const float g = entry.g + cellSize * kCost[d];
            const uint16_t direction = uint16_t(d << kDirectionShift);
            if (state & kOpen) {
                const int index = IndexOf(state);
                // A cheaper way to an open cell: h stays, so f can only fall and the entry can
                // only rise. The direction changes with it, or the path would follow the dearer
                // way.
                if (g < open_[index].g) {
                    open_[index].g = g;
                    open_[index].f = g + open_[index].h;
                    state = uint16_t((state & ~kDirectionMask) | direction);
                    SiftUp(index);
                }
                continue;
            }
            // The old direction bits are masked out because a cell dropped earlier may come back
            // with a stale direction.
            state = uint16_t((state & ~kDirectionMask) | direction);
            Insert(uint32_t(nx), uint32_t(nz), g, HeuristicOf(uint32_t(nx), uint32_t(nz)));
        }
    }
    if (resultCell_ == TILE_NO_CELL && !(options_ & TILEPATH_STRICT_GOAL))
        resultCell_ = bestCell_;
    return 0;
}

// --- the path ------------------------------------------------------------------------------------------

bool TilePathSearch::GetPath(DynArray<TilePathPoint>& out) const
{
    out.Clear();
    if (resultCell_ == TILE_NO_CELL || !map_)
        return false;
    uint32_t cell = resultCell_;
    // A path never has more points than the map has cells.
    for (uint32_t guard = 0; cell != startCell_ && guard < width_ * height_; ++guard) {
        const uint32_t x = TileCellX(cell);
        const uint32_t z = TileCellZ(cell);
        const Vector position = map_->GetCellPosition(x, z);
        out.Add(TilePathPoint{position.x, position.y, position.z, uint16_t(x), uint16_t(z)});
        // The direction is the step that led into the cell, so it is subtracted to go back: cell
        // (4,7) with direction 6, which is (1,0), came from (3,7).
        const int d = (State(x, z) & kDirectionMask) >> kDirectionShift;
        const int px = int(x) - kDx[d];
        const int pz = int(z) - kDz[d];
        if (!Inside(px, pz))
            break;
        cell = TileCellId(uint32_t(px), uint32_t(pz));
    }
    // The first point of the path is the exact start position, not the position of the start cell.
    // If the result is the start cell, it is the only point.
    out.Add(TilePathPoint{startPosition_.x, startPosition_.y, startPosition_.z, uint16_t(TileCellX(startCell_)),
                          uint16_t(TileCellZ(startCell_))});
    // The points were collected from the result back to the start.
    for (int i = 0, j = out.Count() - 1; i < j; ++i, --j) {
        const TilePathPoint swap = out[i];
        out[i] = out[j];
        out[j] = swap;
    }
    return true;
}

/*
 * Keeps entities findable by world position: a box is turned into a rectangle of grid cells, and
 * the entity has one address-sorted entry in the chosen list of each cell in that rectangle. Build
 * must come first, since without cells the range functions yield empty rectangles and nothing is
 * inserted. An update computes the new rectangle, compares it with the one the caller stored, and
 * touches just the cells that differ. Entry storage comes from free chains shared by the lists of
 * the whole grid, one chain per block size.
 */
#include "scene/SectorGrid.h"

#include "scene/Entity.h"

#include "core/base/Memory.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

namespace {

// The rectangle is half-open: x0 and z0 are inside, x1 and z1 are not, so {1, 1, 2, 2} is the
// single cell (1, 1).
bool Contains(const int32_t range[4], int32_t x, int32_t z)
{
    return x >= range[0] && x < range[2] && z >= range[1] && z < range[3];
}

bool IsEmpty(const int32_t range[4])
{
    // The negative test catches the -1 marker; the others catch rectangles with no width or depth,
    // which clamping produces for boxes outside the grid.
    return range[0] < 0 || range[0] >= range[2] || range[1] >= range[3];
}

// The class of a block of capacity entries (2 << class).
int BlockClass(int capacity)
{
    // Relies on capacity being a power of two and at least 2: for 8 there are three trailing
    // zeros, giving class 2, and 2 << 2 is 8 again.
    return std::countr_zero(uint32_t(capacity)) - 1;
}

int32_t ClampCell(float value, uint32_t count)
{
    if (!(value > 0.0f))  // also catches NaN
        return 0;
    // Tested before the cast, because converting a float too large for int32_t is undefined. The
    // result may equal count, which is valid as an exclusive end and makes a start there an empty
    // range.
    if (value >= float(count))
        return int32_t(count);
    return int32_t(value);
}

}  // namespace

SectorGrid::SectorGrid() = default;

SectorGrid::~SectorGrid()
{
    FreeCells();
}

void SectorGrid::FreeCells()
{
    for (SpareBlock*& spare : spare_) {
        while (spare) {
            // The link lies inside the block itself, so it is read before the block is freed.
            SpareBlock* next = spare->next;
            MemoryFree(spare);
            spare = next;
        }
    }
    if (!cells_)
        return;
    // Uses the dimensions the cells were built with, so Build calls this before it resets them.
    const uint32_t count = cellsX_ * cellsZ_;
    for (uint32_t i = 0; i < count; ++i) {
        for (SectorCellList& list : cells_[i].lists)
            MemoryFree(list.data_);
        // The cells were constructed in raw memory with placement new, hence the explicit
        // destructor call.
        cells_[i].~SectorCell();
    }
    MemoryFree(cells_);
    cells_ = nullptr;
}

SectorCellEntry* SectorGrid::TakeBlock(int blockClass)
{
    if (SpareBlock* spare = spare_[blockClass]) {
        spare_[blockClass] = spare->next;
        return reinterpret_cast<SectorCellEntry*>(spare);
    }
    // The entries are uninitialised, as they are in a reused block; the caller fills them.
    return static_cast<SectorCellEntry*>(MemoryAllocateArray(size_t(2) << blockClass, sizeof(SectorCellEntry)));
}

void SectorGrid::GiveBlock(SectorCellEntry* block, int capacity)
{
    static_assert(sizeof(SectorCellEntry) * 2 >= sizeof(SpareBlock));
    const int blockClass = BlockClass(capacity);
    SpareBlock* spare = new (block) SpareBlock;
    spare->next = spare_[blockClass];
    spare_[blockClass] = spare;
}

void SectorGrid::Insert(SectorCellList& list, int index, const SectorCellEntry& entry)
{
    if (list.count_ == list.capacity_) {
        const int capacity = list.capacity_ ? list.capacity_ * 2 : 2;
        SectorCellEntry* block = TakeBlock(BlockClass(capacity));
        if (list.data_) {
            // Growing copies the entries around the gap at index, so no second shift is needed.
            // Capacities run 0, 2, 4, 8.
            std::memcpy(block, list.data_, size_t(index) * sizeof(SectorCellEntry));
            std::memcpy(block + index + 1, list.data_ + index, size_t(list.count_ - index) * sizeof(SectorCellEntry));
            // Must follow the copies: giving the block back overwrites its first bytes with the
            // chain link.
            GiveBlock(list.data_, list.capacity_);
        }
        list.data_ = block;
        list.capacity_ = capacity;
    } else {
        std::memmove(list.data_ + index + 1, list.data_ + index, size_t(list.count_ - index) * sizeof(SectorCellEntry));
    }
    list.data_[index] = entry;
    ++list.count_;
}

void SectorGrid::RemoveAt(SectorCellList& list, int index)
{
    std::memmove(list.data_ + index, list.data_ + index + 1, size_t(list.count_ - index - 1) * sizeof(SectorCellEntry));
    --list.count_;
    if (list.count_ == 0) {
        GiveBlock(list.data_, list.capacity_);
        list.data_ = nullptr;
        list.capacity_ = 0;
        return;
    }
    // Down to a quarter: into a spare block of half the size, when there is one.
    const int half = list.capacity_ / 2;
    // With capacity 8 and 2 entries left, half is 4 and the move goes ahead if a block of 4 is
    // spare; the list is then half full, so the next insert doesn't grow it. The half < 2 test has
    // to precede the chain lookup, since a capacity of 1 would give class -1.
    if (list.count_ * 4 > list.capacity_ || half < 2 || !spare_[BlockClass(half)])
        return;
    SectorCellEntry* block = TakeBlock(BlockClass(half));
    std::memcpy(block, list.data_, size_t(list.count_) * sizeof(SectorCellEntry));
    GiveBlock(list.data_, list.capacity_);
    list.data_ = block;
    list.capacity_ = half;
}

void SectorGrid::Build(const BoundingBox4& box, float cellSize)
{
    FreeCells();
    min_ = box.Min;
    max_ = box.Max;
    cellSizeVector_ = Vector(cellSize, cellSize, cellSize, 1.0f);
    cellSize_ = cellSize;
    cellsX_ = 0;
    cellsZ_ = 0;
    // Written as negated comparisons so that NaN is rejected too. The box and cell size stay
    // stored even when no cells are made.
    if (!(cellSize > 0.0f) || !(max_.x > min_.x) || !(max_.z > min_.z))
        return;
    // Rounded to the nearest whole cell: a world range that is not a multiple
    // of the cell size still covers the world.
    cellsX_ = uint32_t((max_.x - min_.x) / cellSize + 0.5f);
    cellsZ_ = uint32_t((max_.z - min_.z) / cellSize + 0.5f);
    if (cellsX_ == 0 || cellsZ_ == 0) {
        cellsX_ = cellsZ_ = 0;
        return;
    }
    const uint32_t count = cellsX_ * cellsZ_;
    cells_ = static_cast<SectorCell*>(MemoryAllocateArray(count, sizeof(SectorCell)));
    for (uint32_t x = 0; x < cellsX_; ++x) {
        for (uint32_t z = 0; z < cellsZ_; ++z) {
            SectorCell* cell = new (&cells_[x * cellsZ_ + z]) SectorCell;
            cell->boxMin = Vector(min_.x + cellSize * float(x), min_.y, min_.z + cellSize * float(z), 1.0f);
            cell->boxMax = Vector(min_.x + cellSize * float(x + 1), max_.y, min_.z + cellSize * float(z + 1), 1.0f);
        }
    }
}

void SectorGrid::SetMinY(float y)
{
    // Ranges depend on x and z alone, so changing the floor moves no entity between cells.
    min_.y = y;
    const uint32_t count = cells_ ? cellsX_ * cellsZ_ : 0;
    for (uint32_t i = 0; i < count; ++i)
        cells_[i].boxMin.y = y;
}

void SectorGrid::ComputeRange(const BoundingBox4& box, int32_t out[4]) const
{
    if (!cells_) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // With the grid starting at 0 and cells of 10, a box from x 12 to 25 gives 1 and 3, that is
    // cells 1 and 2. A maximum exactly on an edge, such as 20, still includes the cell beginning
    // there.
    out[0] = ClampCell(std::floor((box.Min.x - min_.x) / cellSize_), cellsX_);
    out[1] = ClampCell(std::floor((box.Min.z - min_.z) / cellSize_), cellsZ_);
    out[2] = ClampCell(std::floor((box.Max.x - min_.x) / cellSize_) + 1.0f, cellsX_);
    out[3] = ClampCell(std::floor((box.Max.z - min_.z) / cellSize_) + 1.0f, cellsZ_);
}

// Index of the first entry whose address is not below the entity's, or Count() if there is none.
// std::less gives unrelated pointers a total order, which a plain < does not guarantee.
int SectorGrid::LowerBound(const SectorCellList& list, const Entity* entity)
{
    int low = 0;
    int high = list.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (std::less<const Entity*>()(list[middle].entity, entity))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Index just past any entry for this entity, where an insertion keeps the list sorted.
int SectorGrid::UpperBound(const SectorCellList& list, const Entity* entity)
{
    int low = 0;
    int high = list.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (!std::less<const Entity*>()(entity, list[middle].entity))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void SectorGrid::ComputeCells(const BoundingBox4& globalBox, int32_t out[4]) const
{
    out[0] = out[1] = out[2] = out[3] = -1;
    if (!cells_)
        return;
    ComputeRange(globalBox, out);
    // Different empty rectangles collapse into one marker, so MoveToCells sees two of them as
    // equal.
    if (IsEmpty(out))
        out[0] = out[1] = out[2] = out[3] = -1;
}

void SectorGrid::UpdateRange(Entity* entity, int list, int32_t range[4], const BoundingBox4* globalBox)
{
    int32_t next[4] = {-1, -1, -1, -1};
    if (globalBox)
        ComputeCells(*globalBox, next);
    MoveToCells(entity, list, range, next);
}

void SectorGrid::MoveToCells(Entity* entity, int list, int32_t range[4], const int32_t next[4])
{
    // An unchanged rectangle counts as already in place: nothing is inserted and the data held in
    // existing entries is not refreshed.
    if (next[0] == range[0] && next[1] == range[1] && next[2] == range[2] && next[3] == range[3])
        return;
    const bool oldEmpty = IsEmpty(range);
    const bool newEmpty = IsEmpty(next);
    if (cells_ && !(oldEmpty && newEmpty)) {
        int32_t bounds[4];
        if (oldEmpty) {
            for (int i = 0; i < 4; ++i)
                bounds[i] = next[i];
        } else if (newEmpty) {
            for (int i = 0; i < 4; ++i)
                bounds[i] = range[i];
        } else {
            // Walks the rectangle enclosing both. Going from columns 0-1 to 1-2 visits 0 to 2:
            // column 0 loses the entity, 2 gains it, and 1 is skipped where the rows also overlap.
            // Cells in neither rectangle are skipped as well.
            bounds[0] = range[0] < next[0] ? range[0] : next[0];
            bounds[1] = range[1] < next[1] ? range[1] : next[1];
            bounds[2] = range[2] > next[2] ? range[2] : next[2];
            bounds[3] = range[3] > next[3] ? range[3] : next[3];
        }
        // A range stored against an older, larger grid never reaches past this one.
        if (bounds[2] > int32_t(cellsX_))
            bounds[2] = int32_t(cellsX_);
        if (bounds[3] > int32_t(cellsZ_))
            bounds[3] = int32_t(cellsZ_);
        for (int32_t x = bounds[0]; x < bounds[2]; ++x) {
            for (int32_t z = bounds[1]; z < bounds[3]; ++z) {
                const bool inOld = !oldEmpty && Contains(range, x, z);
                const bool inNew = !newEmpty && Contains(next, x, z);
                if (inOld == inNew)
                    continue;
                SectorCellList& entries = cells_[uint32_t(x) * cellsZ_ + uint32_t(z)].lists[list];
                if (inNew) {
                    // The entry is a snapshot taken on entering the cell; later delegate changes
                    // reach it through MarkDelegated.
                    const SectorCellEntry entry{entity->GetReusableId(), entity, entity->GetType(),
                                                entity->GetDelegate() != nullptr, entity->NeverIntersectsRay()};
                    Insert(entries, UpperBound(entries, entity), entry);
                    continue;
                }
                const int at = LowerBound(entries, entity);
                // LowerBound may return the end or another entity's position, so the match is
                // checked before removing.
                if (at < entries.Count() && entries[at].entity == entity)
                    RemoveAt(entries, at);
            }
        }
    }
    // Stored even when the grid has no cells, so the caller's range matches the last request.
    for (int i = 0; i < 4; ++i)
        range[i] = next[i];
}

void SectorGrid::MarkDelegated(const Entity* entity, int list, const int32_t range[4], bool delegated)
{
    if (!cells_ || IsEmpty(range))
        return;
    // Clamps local copies, leaving the caller's stored range as it is.
    const int32_t endX = range[2] < int32_t(cellsX_) ? range[2] : int32_t(cellsX_);
    const int32_t endZ = range[3] < int32_t(cellsZ_) ? range[3] : int32_t(cellsZ_);
    for (int32_t x = range[0]; x < endX; ++x) {
        for (int32_t z = range[1]; z < endZ; ++z) {
            SectorCellList& entries = cells_[uint32_t(x) * cellsZ_ + uint32_t(z)].lists[list];
            const int at = LowerBound(entries, entity);
            // Writing in place keeps the order intact, because the list is sorted by address and
            // not by this mark.
            if (at < entries.Count() && entries[at].entity == entity)
                entries.data_[at].delegated = delegated;
        }
    }
}

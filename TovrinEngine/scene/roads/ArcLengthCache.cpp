/*
 * Measures curve pieces and keeps their cumulative lengths, normalised to 0..1, for callers that
 * walk them. GetTable stamps and returns the slot matching id and piece, or has FillTable
 * overwrite the stalest one and writes a fresh id back through cacheId, which the caller must keep
 * to hit later.
 */
#include "scene/roads/ArcLengthCache.h"

#include "core/math/CatmullRom.h"

ArcLengthCache& ArcLengthCache::Get()
{
    static ArcLengthCache cache;
    return cache;
}

void ArcLengthCache::Reset()
{
    for (Slot& slot : slots_)
        slot = Slot();
    stampCounter_ = 0;
    // Ids start at 1, so an empty slot, whose id is 0, matches neither a handed-out id nor a leg's
    // reset value of -1.
    idCounter_ = 1;
    misses_ = 0;
}

const float* ArcLengthCache::GetTable(int32_t& cacheId, int piece, const Vector points[4])
{
    ++stampCounter_;
    for (Slot& slot : slots_) {
        if (slot.cacheId == cacheId && slot.piece == piece) {
            slot.stamp = stampCounter_;
            return slot.table;
        }
    }

    // The least recently used slot (ties: the lowest).
    Slot* oldest = &slots_[0];
    for (Slot& slot : slots_)
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    cacheId = idCounter_++;
    oldest->cacheId = cacheId;
    oldest->piece = piece;
    oldest->stamp = stampCounter_;
    ++misses_;
    FillTable(oldest->table, points);
    // The table belongs to the slot, so a later miss may overwrite it; use it before asking again.
    return oldest->table;
}

void ArcLengthCache::FillTable(float* table, const Vector points[4])
{
    table[0] = 0.0f;
    Vector previous = CatmullRom(points[0], points[1], points[2], points[3], 0.0f);
    for (int i = 1; i < kTableSize; ++i) {
        const Vector current = CatmullRom(points[0], points[1], points[2], points[3], float(i) / 15.0f);
        table[i] = table[i - 1] + previous.Distance(current);
        previous = current;
    }
    const float total = table[kTableSize - 1];
    if (total <= 0.0f) {
        // A piece of no length: any fraction maps straight to its parameter.
        for (int i = 1; i < kTableSize; ++i)
            table[i] = float(i) / 15.0f;
        return;
    }
    for (int i = 1; i < kTableSize; ++i)
        table[i] /= total;
}

#pragma once
// ArcLengthCache: the arc-length tables of the Catmull-Rom pieces that units
// are walking right now. A table maps the fraction of a piece's length to the
// spline parameter (16 entries, sampled at t = i / 15), so that a unit moves
// at constant road speed along a curve. One cache serves the process: eight
// slots, the least recently used one refilled on a miss, so that a unit
// travelling along one piece reuses one table frame after frame and a miss
// costs 15 spline evaluations.
//
// A slot is keyed by the leg's cache id and the piece index. A miss hands the
// leg a new cache id (the leg's older slots simply age out).
//
// Application thread only.

#include "core/math/Vector.h"

#include <cstdint>

class ArcLengthCache {
public:
    static constexpr int kSlotCount = 8;
    static constexpr int kTableSize = 16;

    // The process-wide cache.
    static ArcLengthCache& Get();

    // The normalised table of the piece P0..P3 (entry 0 = 0, entry 15 = 1),
    // filled on a miss; cacheId is the leg's key and may be replaced.
    const float* GetTable(int32_t& cacheId, int piece, const Vector points[4]);

    // All slots and counters back to their start (tests, engine shut-down).
    void Reset();
    uint32_t GetMissCount() const { return misses_; }

private:
    struct Slot {
        int32_t cacheId = 0;
        int32_t piece = 0;
        uint32_t stamp = 0;
        float table[kTableSize] = {};
    };

    static void FillTable(float* table, const Vector points[4]);

    Slot slots_[kSlotCount];
    uint32_t stampCounter_ = 0;
    int32_t idCounter_ = 1;
    uint32_t misses_ = 0;
};

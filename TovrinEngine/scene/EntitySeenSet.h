#pragma once
// A bit per entity id (the entity's reusable index, 0..32767): the queries
// over the sector grid mark each entity they examine, so that an entity
// listed in several cells is examined once per query.

#include "scene/EntityTypes.h"

#include <cstdint>
#include <cstring>

class EntitySeenSet {
public:
    void Clear() { std::memset(words_, 0, sizeof(words_)); }
    // True the first time an id is marked since Clear; ids out of range are
    // never marked and always answer true.
    bool Mark(uint32_t id)
    {
        if (id >= uint32_t(kMaxEntities))
            return true;
        uint32_t& word = words_[id >> 5];
        const uint32_t bit = 1u << (id & 31);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    }
    bool IsMarked(uint32_t id) const { return id < uint32_t(kMaxEntities) && (words_[id >> 5] >> (id & 31)) & 1; }

private:
    uint32_t words_[kMaxEntities / 32] = {};
};

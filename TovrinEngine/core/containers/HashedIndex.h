#pragma once
// HashedIndex<T, Traits>: finds items (pointers, not owned) by a key they
// carry, in constant time. Several items may carry equal keys: Find answers
// the first added of them that is still in the index, as a sorted array with
// insertion after equals would. The key is read from the item each time
// (Traits::KeyOf), so an item whose key changes leaves the index under the
// old key and comes back under the new one (Remove, change, Add).
//
// Traits provide:
//   using Key = ...;                          // what Find takes and KeyOf answers
//   static Key KeyOf(const T* item);
//   static uint32_t Hash(const Key& key);     // equal keys, equal hashes
//   static bool Equal(const Key& a, const Key& b);
//
// Open addressing with linear probing, at most half full; a removal shifts
// the entries after it back, which keeps equal keys in the order they were
// added. The table doubles when it would be more than half full and keeps
// its storage when cleared, so an index that has reached its size allocates
// nothing more.
//
// Not thread-safe: one thread at a time (the entity indexes belong to the
// application thread).

#include "core/containers/DynArray.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hashedindex_detail {

// The eight bytes of word with ASCII 'A'..'Z' turned into 'a'..'z' (all
// other bytes, those of 0x80 and above too, unchanged), without a branch.
inline uint64_t FoldAsciiCase(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low7 = word & (0x7F * kOnes);
    const uint64_t fromA = low7 + (0x80 - 'A') * kOnes;      // high bit: at least 'A'
    const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;  // high bit: past 'Z'
    const uint64_t upper = fromA & ~pastZ & ~word & (0x80 * kOnes);
    return word | (upper >> 2);  // 0x20 more for each upper-case letter
}

inline uint64_t Mix64(uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace hashedindex_detail

// A 32-bit hash of the first limit characters of text (null: empty),
// ASCII letters folded to lower case: names that differ only in case and
// beyond limit hash alike. Eight characters at a time.
inline uint32_t HashTextIgnoringCase(const char* text, size_t limit)
{
    using namespace hashedindex_detail;
    const size_t length = text ? strnlen(text, limit) : 0;
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        std::memcpy(&word, text + at, 8);
        hash = (hash ^ FoldAsciiCase(word)) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    if (at < length) {
        uint64_t word = 0;
        std::memcpy(&word, text + at, length - at);
        hash = (hash ^ FoldAsciiCase(word)) * 0x9E3779B97F4A7C15ull;
    }
    return uint32_t(Mix64(hash));
}

// Whether the first limit characters of a and b (null: empty) are equal,
// ASCII letters without regard to case: the equality HashTextIgnoringCase
// keeps.
inline bool EqualTextIgnoringCase(const char* a, const char* b, size_t limit)
{
    a = a ? a : "";
    b = b ? b : "";
    for (size_t i = 0; i < limit; ++i) {
        uint8_t x = uint8_t(a[i]);
        uint8_t y = uint8_t(b[i]);
        if (x == y) {
            if (!x)
                return true;
            continue;
        }
        if (x >= 'A' && x <= 'Z')
            x = uint8_t(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z')
            y = uint8_t(y + ('a' - 'A'));
        if (x != y)
            return false;
    }
    return true;
}

// A 32-bit hash of 16 bytes (identifiers).
inline uint32_t Hash16Bytes(const void* bytes)
{
    uint64_t low;
    uint64_t high;
    std::memcpy(&low, bytes, 8);
    std::memcpy(&high, static_cast<const uint8_t*>(bytes) + 8, 8);
    return uint32_t(hashedindex_detail::Mix64(low ^ (high * 0x9E3779B97F4A7C15ull)));
}

template <class T, class Traits>
class HashedIndex {
public:
    using Key = typename Traits::Key;

    int Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // Adds item under its key, after any items of an equal key. The caller
    // adds an item at most once.
    void Add(T* item)
    {
        if (2 * (count_ + 1) > slots_.Count())
            Grow();
        Place(item, Traits::Hash(Traits::KeyOf(item)));
        ++count_;
    }

    // Removes this very item (found under its key as it is now); false when
    // it is not there. Other items of an equal key keep their order.
    bool Remove(const T* item)
    {
        if (count_ == 0)
            return false;
        const uint32_t mask = uint32_t(slots_.Count() - 1);
        uint32_t at = Traits::Hash(Traits::KeyOf(item)) & mask;
        while (slots_[int(at)].item != item) {
            if (!slots_[int(at)].item)
                return false;
            at = (at + 1) & mask;
        }
        // Moves back every later entry of the run that may live in the gap.
        uint32_t gap = at;
        for (uint32_t next = (gap + 1) & mask; slots_[int(next)].item; next = (next + 1) & mask) {
            const uint32_t home = slots_[int(next)].hash & mask;
            if (((next - home) & mask) >= ((next - gap) & mask)) {
                slots_[int(gap)] = slots_[int(next)];
                gap = next;
            }
        }
        slots_[int(gap)] = Slot();
        --count_;
        return true;
    }

    // The first added of the items whose key equals key; null when none.
    T* Find(const Key& key) const
    {
        if (count_ == 0)
            return nullptr;
        const uint32_t hash = Traits::Hash(key);
        const uint32_t mask = uint32_t(slots_.Count() - 1);
        for (uint32_t at = hash & mask; slots_[int(at)].item; at = (at + 1) & mask) {
            const Slot& slot = slots_[int(at)];
            if (slot.hash == hash && Traits::Equal(Traits::KeyOf(slot.item), key))
                return slot.item;
        }
        return nullptr;
    }

    // Every item once: items of equal keys in the order they were added,
    // otherwise in no particular order (callers that need one sort).
    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        if (count_ == 0)
            return;
        // Run by run, starting after an empty slot: a run that wraps past
        // the end is visited from its start.
        const int size = slots_.Count();
        int start = 0;
        while (slots_[start].item)
            ++start;
        for (int i = 1; i <= size; ++i)
            if (T* item = slots_[(start + i) & (size - 1)].item)
                visit(item);
    }

    // Empties the index; the table keeps its size.
    void Clear()
    {
        for (Slot& slot : slots_)
            slot = Slot();
        count_ = 0;
    }

private:
    struct Slot {
        T* item = nullptr;
        uint32_t hash = 0;
    };

    static constexpr int kFirstSize = 16;

    void Place(T* item, uint32_t hash)
    {
        const uint32_t mask = uint32_t(slots_.Count() - 1);
        uint32_t at = hash & mask;
        while (slots_[int(at)].item)
            at = (at + 1) & mask;
        slots_[int(at)].item = item;
        slots_[int(at)].hash = hash;
    }

    void Grow()
    {
        DynArray<Slot> old;
        old.Swap(slots_);
        const int size = old.IsEmpty() ? kFirstSize : 2 * old.Count();
        slots_.Reserve(size);
        slots_.Resize(size);
        if (old.IsEmpty())
            return;
        // Re-placed run by run, starting after an empty slot, so that a run
        // that wraps past the end keeps equal keys in their order.
        const int oldSize = old.Count();
        int start = 0;
        while (old[start].item)
            ++start;
        for (int i = 1; i <= oldSize; ++i) {
            const Slot& slot = old[(start + i) & (oldSize - 1)];
            if (slot.item)
                Place(slot.item, slot.hash);
        }
    }

    DynArray<Slot> slots_;
    int count_ = 0;
};

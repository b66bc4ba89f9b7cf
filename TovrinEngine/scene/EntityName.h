#pragma once
// EntityName: the name an entity is known by (its own, or the creation name
// "template*counter" every entity made in game gets). A battle makes and
// ends an effect entity for nearly every shot, so the copies of the names
// are kept in blocks of a few sizes (32, 64, 128 and 256 bytes, the text
// and its terminating zero), and the block an ended entity's name leaves is
// handed to the next name of its size instead of going back to the heap.
// Longer names take a block of their own from the heap.
//
// Holds null when empty, like the owned texts of reflected objects: an empty
// name and a missing one are the same value. Not copyable (an entity's name
// is unique to it).
//
// Any thread (entities are made and ended on the application thread; tools
// may make them elsewhere): the parked blocks are guarded by a lock.

#include <cstddef>
#include <cstdint>

class EntityName {
public:
    EntityName() = default;
    ~EntityName() { Clear(); }
    EntityName(const EntityName&) = delete;
    EntityName& operator=(const EntityName&) = delete;

    // Replaces the copy; a null or empty text clears it.
    void Set(const char* text);
    void Clear();

    // The text, or null when empty.
    const char* Get() const { return text_; }
    // The text, or "" when empty.
    const char* c_str() const { return text_ ? text_ : ""; }
    bool IsEmpty() const { return text_ == nullptr; }

    // --- queries (tests, benchmarks) -----------------------------------------
    // Blocks parked for the next names, all sizes together.
    static size_t GetParkedCount();
    // Gives every parked block back to the heap.
    static void Trim();

private:
    char* text_ = nullptr;
    uint32_t blockBytes_ = 0;  // the block's size class; 0 for a heap block of its own
};

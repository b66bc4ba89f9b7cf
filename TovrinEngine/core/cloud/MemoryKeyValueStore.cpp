#include "core/cloud/MemoryKeyValueStore.h"

#include "core/base/Memory.h"

#include <cstring>

bool MemoryKeyValueStore::SetData(const char* key, const void* bytes, uint32_t size)
{
    if (refuse)
        return false;
    values[key].assign(static_cast<const char*>(bytes), size);
    ++sets;
    return true;
}

void* MemoryKeyValueStore::CopyData(const char* key, uint32_t* size)
{
    const auto found = values.find(key);
    if (found == values.end())
        return nullptr;
    // One byte more, so that an empty value still has a block of its own.
    void* copy = MemoryAllocate(found->second.size() + 1);
    std::memcpy(copy, found->second.data(), found->second.size());
    *size = uint32_t(found->second.size());
    return copy;
}

void MemoryKeyValueStore::RemoveObject(const char* key)
{
    values.erase(key);
    ++removals;
}

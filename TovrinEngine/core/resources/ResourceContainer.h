#pragma once
// The records of one resource type: sorted by name (case-insensitive, "\"
// read as "/") for binary search, plus the detached records that wait for
// their last release. Each kind's subsystem supplies the container of its
// type (ResourceManager::SetContainerFactory); Create builds the kind's
// record. All operations run under the manager's lock.

#include "core/containers/DynArray.h"
#include "core/resources/Resource.h"

#include <cstdint>

class ResourceContainer {
public:
    explicit ResourceContainer(int type) : type_(type) {}
    // Deletes every record, referenced or not (resource thread, at close).
    virtual ~ResourceContainer();
    ResourceContainer(const ResourceContainer&) = delete;
    ResourceContainer& operator=(const ResourceContainer&) = delete;

    // A new record of this container's kind, or null. The base creates
    // nothing and logs "Resource of name %s not created!".
    virtual Resource* Create(const char* name, uint32_t parameter);
    // Logs the memory the container's kind holds (the sound pool); the base
    // has none.
    virtual void DumpMemory() {}

    int GetType() const { return type_; }
    int GetCount() const { return records_.Count(); }
    Resource* GetRecord(int i) const { return records_[i]; }
    int GetDetachedCount() const { return detached_.Count(); }

    // The record of that name or null.
    Resource* Find(const char* name) const;

    // Name order used everywhere: case-insensitive, backslash equals slash.
    static int CompareNames(const char* a, const char* b);

private:
    friend class ResourceManager;
    friend class Resource;

    // Index of the first record not ordered before name.
    int LowerBound(const char* name) const;
    void Insert(Resource* record);
    // Takes the record out of the sorted array (found by name, then by address).
    bool Remove(Resource* record);

    int type_;
    DynArray<Resource*> records_;
    DynArray<Resource*> detached_;
};

// Creates the container of a type at ResourceManager::Start.
using ResourceContainerFactory = ResourceContainer* (*)(int type);

#pragma once
// The platform's ubiquitous key-value store as the engine sees it. The
// platform layer installs its store at start-up (SetCloudKeyValueStore);
// where none is installed the engine runs without one, as it would on a
// device that does not offer the store: IsCloudEnabled answers false and the
// blob operations store and find nothing.
//
// The ubiquity container (the folder of the application's iCloud documents)
// is announced the same way; none means that the device has no container.

#include <cstdint>

class CloudKeyValueStore {
public:
    virtual ~CloudKeyValueStore() = default;

    // Any thread. False when the value cannot be kept (too large, no space).
    virtual bool SetData(const char* key, const void* bytes, uint32_t size) = 0;
    // Any thread: a copy of the value from the engine allocator (the caller
    // frees it with MemoryFree) and its size, or null when the key has none.
    virtual void* CopyData(const char* key, uint32_t* size) = 0;
    virtual void RemoveObject(const char* key) = 0;
    // Writes what was set and takes in what other devices changed.
    virtual bool Synchronize() = 0;
};

// Null uninstalls. The store must outlive every engine call that may reach it.
void SetCloudKeyValueStore(CloudKeyValueStore* store);
CloudKeyValueStore* GetCloudKeyValueStore();

// The host folder of the ubiquity container; null or empty: none. Main
// thread, at start-up, before any thread asks for it.
void SetUbiquityContainerPath(const char* path);
// The folder (without trailing slash) or null when there is none.
const char* GetUbiquityContainerPath();

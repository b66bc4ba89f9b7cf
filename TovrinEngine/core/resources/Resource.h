#pragma once
// A resource record: a named, reference-counted piece of loaded data
// (texture, shader, font, template, sound, animation). Records are created on
// first request by the ResourceManager, loaded once, and deleted only by
// eviction on the resource thread once nobody holds them.
//
// State: unloaded -> loading -> loaded, or failed when the kind's LoadData
// answered false. A failed record is loaded again on the next request (or
// direct load); callers that poll test IsLoadFinished and then HasFailed.
// The state is set under the manager's lock or by the loader after a full
// barrier; any thread may read it without the lock.

#include <atomic>
#include <cstdint>

class ResourceContainer;

enum ResourceType : int {
    RESOURCE_TEXTURE = 0,
    RESOURCE_SHADER = 1,
    RESOURCE_FONT = 2,
    RESOURCE_TEMPLATE = 3,
    RESOURCE_SOUND = 4,
    RESOURCE_ANIMATION = 5,
    RESOURCE_TYPE_COUNT = 6,
};

// Type masks: bit n selects type n.
constexpr uint32_t kResourceTypeMaskAll = (1u << RESOURCE_TYPE_COUNT) - 1;

enum ResourceState : uint32_t {
    RESOURCESTATE_UNLOADED = 0,
    RESOURCESTATE_LOADING = 1,
    RESOURCESTATE_LOADED = 2,
    RESOURCESTATE_FAILED = 3,
};

// Flag bits the manager itself knows; kinds define the others.
enum ResourceFlag : uint32_t {
    // Set on every record that exists when engine start-up ends.
    RESOURCEFLAG_STARTUP = 0x1,
    // Keeps the data when data is unloaded with keep-marked set.
    RESOURCEFLAG_KEEP_DATA = 0x20,
};

enum ResourceLoadMode : int {
    // Load on the calling thread unless already loaded.
    RESOURCELOAD_NOW = 0,
    // Load on the resource thread and wait for it.
    RESOURCELOAD_WAIT = 1,
};

class Resource {
public:
    static constexpr int kMaxNameCharacters = 1023;

    // The name is copied (at most 1023 characters); records that are named
    // later (templates) pass null.
    explicit Resource(const char* name);

    // --- operations of the kind ------------------------------------------------------
    virtual int GetType() const = 0;
    virtual int IsStreamable() const { return 0; }
    // Announces the record's file to FileSystem::RequestPreheat.
    virtual void Preheat() {}
    // Logs "Removing unused resource: %s" and leaves its container. Resource
    // thread only (eviction, detachment, close).
    virtual ~Resource();
    // Loads the data (opening its file calls ResourceManager::FinishPendingResource
    // right away); true on success.
    virtual bool LoadData() = 0;
    virtual void Reload() {}
    // Drops the heavy data but stays loaded; RestoreData brings it back.
    virtual void UnloadData() {}
    virtual void RestoreData() {}

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // --- references (any thread) -------------------------------------------------------
    void AddRef();
    // A count of 0 does not delete the record: eviction does.
    void Release();

    // --- loading (any thread) ------------------------------------------------------------
    // Queues a load on the resource thread when unloaded or failed.
    void RequestLoad();
    // RESOURCELOAD_WAIT: queue and wait until the load finished.
    // RESOURCELOAD_NOW: load on this thread unless loaded (waits instead when
    // another thread is loading it).
    void Load(int mode);
    // Returns once the record is not loading.
    void WaitUntilLoaded(int mode);

    // --- queries ---------------------------------------------------------------------------
    const char* GetName() const { return name_ ? name_ : ""; }
    uint32_t GetState() const { return state_.load(std::memory_order_acquire); }
    bool IsLoaded() const { return GetState() == RESOURCESTATE_LOADED; }
    bool HasFailed() const { return GetState() == RESOURCESTATE_FAILED; }
    // Loaded or failed: polling callers stop waiting here.
    bool IsLoadFinished() const { return GetState() >= RESOURCESTATE_LOADED; }
    uint32_t GetFlags() const { return flags_.load(std::memory_order_relaxed); }
    uint32_t GetReferenceCount() const { return references_.load(std::memory_order_relaxed); }
    ResourceContainer* GetContainer() const { return container_; }

    // Names a record that a container hands out without building it (templates).
    void SetName(const char* name);

private:
    friend class ResourceManager;
    friend class ResourceContainer;

    char* name_ = nullptr;
    std::atomic<uint32_t> state_{RESOURCESTATE_UNLOADED};
    std::atomic<uint32_t> references_{0};
    ResourceContainer* container_ = nullptr;
    std::atomic<uint32_t> flags_{0};
};

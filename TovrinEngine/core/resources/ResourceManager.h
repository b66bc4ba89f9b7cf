#pragma once
// The resource manager: the "ResourceManager" thread and the records of
// every resource type.
//
// Model. Any thread finds or creates a record by (type, name) under the
// resource lock and holds it by reference count. Loads run on the resource
// thread in message order (RequestLoad, LoadMany, preload lists) or, on
// demand, on the caller's thread (Resource::Load with RESOURCELOAD_NOW).
// Nothing is deleted on release: records without references go when
// eviction is asked for (memory pressure, a subsystem closing, shut-down),
// and only the resource thread deletes them, never under the lock, because
// deleting a record can release others (a template its textures). A failed
// load leaves the record in the failed state and the next request loads it
// again.
//
// Between messages the thread refills the streaming file readers
// (StreamingFileReader), and it runs the jobs others post (profile stores).
//
// The subsystems that own the resource kinds register a container factory
// per type before Start (textures, shaders, fonts: renderer; templates:
// template registry; sounds: sound engine; animations: animation code) and
// the renderer registers its flush.

#include "core/resources/Resource.h"
#include "core/resources/ResourceContainer.h"
#include "core/threads/CommandThread.h"
#include "core/threads/SimpleCriticalSection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ResourceManager : public CommandThread {
public:
    enum : uint32_t {
        MESSAGE_LOAD = 9,
        MESSAGE_LOAD_MANY = 10,
        MESSAGE_EVICT = 11,
        MESSAGE_READ_FILE = 12,
        MESSAGE_PRELOAD_LIST = 13,
        MESSAGE_RELOAD = 14,
        MESSAGE_UNLOAD_DATA = 15,
        MESSAGE_RESTORE_DATA = 16,
        MESSAGE_DETACH = 17,
        MESSAGE_CLOSE = 18,
        MESSAGE_DUMP_SOUND_POOL = 19,
        MESSAGE_SET_ENABLED_TYPES = 20,
        MESSAGE_ADD_NAME_VARIANT = 21,
        MESSAGE_RUN_JOB = 22,
    };

    using RendererFlush = void (*)(bool wait);
    using Job = void (*)(uint32_t argument, CommandQueue& reader);

    ResourceManager();
    ~ResourceManager() override;

    // --- set-up (before Start, application thread) -------------------------------------
    // The container of a type; types without a factory get a container that
    // creates nothing.
    static void SetContainerFactory(int type, ResourceContainerFactory factory);
    // The renderer's task-batch flush, called around waited loads and device
    // requests; none: nothing to flush.
    static void SetRendererFlush(RendererFlush flush);

    // --- start and stop (application thread) ---------------------------------------------
    // Creates the containers and starts the thread. nameVariants: kinds try
    // the registered name suffixes (AddNameVariant).
    bool Start(bool nameVariants);
    bool Start() override { return Start(true); }
    // Logs "ResourceManager closing...", evicts everything but shaders,
    // deletes the remaining records with their containers and stops the
    // thread; logs "ResourceManager closed".
    void Stop() override;
    bool IsStarted() const { return started_; }

    // --- records (any thread) --------------------------------------------------------------
    // The record of (type, name) with one reference added, created with the
    // parameter when missing and create is set; flags are ORed in. Null for
    // an empty name, an unknown type or when the container creates nothing.
    Resource* GetResource(int type, const char* name, uint32_t parameter = 0, bool create = true, uint32_t flags = 0);
    Resource* FindResource(int type, const char* name);  // no reference added
    void ReleaseResources(Resource* const* records, int count);
    void SetResourceFlags(Resource* record, uint32_t bits);
    void SetTypeFlags(uint32_t typeMask, uint32_t bits);
    // Posts one load (message 9) when the record is unloaded or failed.
    void RequestLoad(Resource* record);
    // Marks every record loading and posts them in one message.
    void LoadMany(Resource* const* records, int count);
    // The record whose file is announced for preheating when the current
    // loader has opened its own (FinishPendingResource). Keeps a reference.
    void SetPendingResource(Resource* record);
    void FinishPendingResource();
    int GetResourceCount(int type);
    SimpleCriticalSection& GetLock() { return lock_; }

    // --- requests (any thread: post to the resource thread) ------------------------------
    // Deletes the unreferenced records of the types whose flags agree with
    // flagValue in the bits of flagMask, repeating while deletions free others.
    void EvictResources(uint32_t typeMask, uint32_t flagMask = 0, uint32_t flagValue = 0);
    // Reads a whole file into a block from the engine heap and stores it in
    // *pointer (and its size in *size); both stay unchanged when the file is
    // missing or empty. The caller syncs, uses and frees the block.
    void ReadFileToMemory(void** pointer, const char* name, const char* extension, const char* directory,
                          uint32_t* size = nullptr);
    // Loads every resource of a ".ResList" preload list in one pass.
    void PreloadList(const char* name, const char* extension, const char* directory);
    // Flushes the renderer, posts, and with wait syncs.
    void ReloadResources(uint32_t typeMask, bool wait);
    void UnloadResourceData(uint32_t typeMask, bool keepMarked);
    // Flushes, posts, syncs and flushes again.
    void RestoreResourceData(uint32_t typeMask);
    // Takes the record out of its container; deleted once unreferenced.
    void DetachResource(Resource* record);
    void DumpSoundPool();
    // The loader skips (marks loaded without data) records of other types.
    void SetEnabledTypes(uint32_t typeMask);
    void AddNameVariant(const char* suffix);
    // Runs job(argument, reader) on the resource thread, in order with the
    // loads; the job reads extraBytes of payload from the reader.
    bool PostJob(Job job, uint32_t argument, const void* extra = nullptr, uint32_t extraBytes = 0);

    // --- name variants (any thread) -----------------------------------------------------------
    bool UsesNameVariants() const { return nameVariants_; }
    int GetNameVariantCount();
    // Copies suffix i into out; false when there is none.
    bool GetNameVariant(int i, char* out, size_t outSize);

    // --- loading (the thread that loads) --------------------------------------------------------
    // Runs the kind's LoadData with the log lines and sets the final state.
    void RunLoader(Resource* record);
    // Wakes the threads waiting in Resource::Load / WaitUntilLoaded.
    void NotifyLoadFinished();
    void WaitWhileLoading(const Resource* record);
    static void FlushRenderer(bool wait);
    static const char* GetTypeName(int type);

protected:
    bool HandleMessage(uint32_t id, CommandQueue& reader) override;
    void Run() override;

private:
    friend class StreamingFileReader;

    // Operations of the streaming readers, posted as member calls.
    void StreamingReaderOperation(uint32_t code, CommandQueue& reader);
    void HandleLoad(Resource* record);
    void HandleEvict(uint32_t typeMask, uint32_t flagMask, uint32_t flagValue);
    void HandleReadFile(CommandQueue& reader);
    void HandleForEachLoaded(uint32_t id, uint32_t typeMask, bool keepMarked);
    void HandleDetach(Resource* record);
    void HandleClose();
    bool PostPath(uint32_t id, const char* name, const char* extension, const char* directory, const void* prefix,
                  uint32_t prefixBytes);

    SimpleCriticalSection lock_;
    ResourceContainer* containers_[RESOURCE_TYPE_COUNT] = {};
    bool started_ = false;
    bool nameVariants_ = false;
    std::atomic<uint32_t> enabledTypes_{0xFFFFFFFFu};
    Resource* pending_ = nullptr;
    DynArray<char*> nameVariantSuffixes_;

    std::mutex waitLock_;
    std::condition_variable loadFinished_;
};

extern ResourceManager gResourceManager;

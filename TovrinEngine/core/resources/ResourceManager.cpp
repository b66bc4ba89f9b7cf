/*
 * Owns the containers of records and runs the thread that loads, evicts, reloads and detaches
 * them. Public calls either work on the records at once under lock_ or write a message to the
 * queue; HandleMessage reads the values back in the order they were written and calls the matching
 * handler on the resource thread. Posting happens outside lock_, since a full queue needs that
 * thread to go on. A record in a queued load carries an extra reference that the handler drops.
 * Waiters sleep on a separate mutex and condition, woken after a state change.
 */
#include "core/resources/ResourceManager.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/base/Time.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceList.h"
#include "core/resources/StreamingFileReader.h"

#include <atomic>
#include <cstring>

ResourceManager gResourceManager;

namespace {

// Read once by Start, so a factory has to be set before it. A type without one gets the base
// container, whose Create yields no record.
ResourceContainerFactory gFactories[RESOURCE_TYPE_COUNT] = {};
ResourceManager::RendererFlush gRendererFlush = nullptr;

// Indexed by ResourceType, so the order must follow that enum.
const char* const kTypeNames[RESOURCE_TYPE_COUNT] = {"texture", "shader", "font", "template", "sound", "animation"};

// Guards the array accesses as well as the shifts by type, which are undefined for negative or too
// large counts.
bool ValidType(int type)
{
    return type >= 0 && type < RESOURCE_TYPE_COUNT;
}

}  // namespace

ResourceManager::ResourceManager() : CommandThread("ResourceManager", 65536, true, -1)
{
}

// Covers suffixes still held when no close has run; HandleClose empties the array after freeing
// them, so they are not freed twice.
ResourceManager::~ResourceManager()
{
    for (char* suffix : nameVariantSuffixes_)
        MemoryFree(suffix);
}

void ResourceManager::SetContainerFactory(int type, ResourceContainerFactory factory)
{
    if (ValidType(type))
        gFactories[type] = factory;
}

void ResourceManager::SetRendererFlush(RendererFlush flush)
{
    gRendererFlush = flush;
}

void ResourceManager::FlushRenderer(bool wait)
{
    if (gRendererFlush)
        gRendererFlush(wait);
}

const char* ResourceManager::GetTypeName(int type)
{
    return ValidType(type) ? kTypeNames[type] : "unknown";
}

// --- start and stop -------------------------------------------------------------------------

bool ResourceManager::Start(bool nameVariants)
{
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        // A second Start keeps the containers and ignores its nameVariants argument. The
        // containers are built before the thread is started, so its first message finds them.
        if (!started_) {
            for (int type = 0; type < RESOURCE_TYPE_COUNT; ++type)
                containers_[type] = gFactories[type] ? gFactories[type](type) : new ResourceContainer(type);
            nameVariants_ = nameVariants;
            enabledTypes_.store(0xFFFFFFFFu, std::memory_order_relaxed);
            started_ = true;
        }
    }
    return CommandThread::Start();
}

// The order matters: evict, close, wait for both, then stop the thread. The flag mask of 0 makes
// eviction disregard the record flags.
void ResourceManager::Stop()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "ResourceManager closing...");
    if (started_) {
        // Shaders stay until the renderer has released its programs; the
        // close deletes them with everything still referenced.
        const uint32_t allButShaders = 0xFFFFFFFFu & ~(1u << RESOURCE_SHADER);
        // Without a running thread nobody would serve the messages, so the same two handlers run
        // here directly.
        if (IsRunning()) {
            EvictResources(allButShaders, 0, 0);
            PostMessage(MESSAGE_CLOSE);
            Sync();
        } else {
            HandleEvict(allButShaders, 0, 0);
            HandleClose();
        }
        started_ = false;
    }
    CommandThread::Stop();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "ResourceManager closed");
}

// --- records ----------------------------------------------------------------------------------

Resource* ResourceManager::GetResource(int type, const char* name, uint32_t parameter, bool create, uint32_t flags)
{
    if (!name || !*name || !ValidType(type))
        return nullptr;
    // Lookup, creation and the new reference share one hold of the lock. Two callers asking for
    // the same new name therefore get one record, and eviction cannot take it before the count
    // rises.
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    ResourceContainer* container = containers_[type];
    if (!container)
        return nullptr;
    Resource* record = container->Find(name);
    if (!record) {
        if (!create)
            return nullptr;
        record = container->Create(name, parameter);
        if (!record)
            return nullptr;
        // A kind may hand out a record without a name; it needs one before Insert, which sorts by
        // it.
        if (!record->name_)
            record->SetName(name);
        container->Insert(record);
    }
    // Flags accumulate: a record with 0x1 requested again with 0x20 ends up with 0x21, and a
    // request with 0 clears nothing.
    record->flags_.fetch_or(flags, std::memory_order_relaxed);
    record->references_.fetch_add(1, std::memory_order_relaxed);
    return record;
}

// Unlike GetResource this adds no reference, so the pointer is good for as long as something else
// keeps the record alive.
Resource* ResourceManager::FindResource(int type, const char* name)
{
    if (!name || !*name || !ValidType(type))
        return nullptr;
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    return containers_[type] ? containers_[type]->Find(name) : nullptr;
}

void ResourceManager::ReleaseResources(Resource* const* records, int count)
{
    // Release takes the same lock again, so this relies on a lock its owner may re-enter. Null
    // entries are skipped.
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    for (int i = 0; i < count; ++i)
        if (records[i])
            records[i]->Release();
}

void ResourceManager::SetResourceFlags(Resource* record, uint32_t bits)
{
    if (!record)
        return;
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    record->flags_.fetch_or(bits, std::memory_order_relaxed);
}

// A mask of 0x5 selects types 0 and 2, textures and fonts. Records created later and detached ones
// are not touched.
void ResourceManager::SetTypeFlags(uint32_t typeMask, uint32_t bits)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    for (int type = 0; type < RESOURCE_TYPE_COUNT; ++type) {
        if (!(typeMask & (1u << type)) || !containers_[type])
            continue;
        for (Resource* record : containers_[type]->records_)
            record->flags_.fetch_or(bits, std::memory_order_relaxed);
    }
}

int ResourceManager::GetResourceCount(int type)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    if (!ValidType(type) || !containers_[type])
        return 0;
    return containers_[type]->GetCount() + containers_[type]->GetDetachedCount();
}

void ResourceManager::RequestLoad(Resource* record)
{
    if (!record)
        return;
    uint32_t state = 0;
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        state = record->GetState();
        // A record already loading or loaded is not queued again, which keeps repeated requests
        // from filling the queue.
        if (state != RESOURCESTATE_UNLOADED && state != RESOURCESTATE_FAILED)
            return;
        // The queue holds a bare pointer, so this reference keeps the record from eviction until
        // HandleLoad releases it. The state changes here, not on the resource thread, so a caller
        // that waits right after the request really waits.
        record->references_.fetch_add(1, std::memory_order_relaxed);
        record->state_.store(RESOURCESTATE_LOADING, std::memory_order_release);
    }
    // Posted outside the lock: a full queue waits for the resource thread,
    // which may need the lock to drain it.
    if (PostMessageWith(MESSAGE_LOAD, record))
        return;
    {
        // The post failed, so the state found before (unloaded or failed) returns and the queue's
        // reference goes. Threads that saw the loading state in the meantime are woken below.
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        record->state_.store(state, std::memory_order_release);
        record->references_.fetch_sub(1, std::memory_order_relaxed);
    }
    NotifyLoadFinished();
}

void ResourceManager::LoadMany(Resource* const* records, int count)
{
    if (count <= 0)
        return;
    {
        // Each entry gets its own reference, and HandleLoad gives them back one by one. The
        // entries must not be null.
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        for (int i = 0; i < count; ++i) {
            records[i]->references_.fetch_add(1, std::memory_order_relaxed);
            records[i]->state_.store(RESOURCESTATE_LOADING, std::memory_order_release);
        }
    }
    // Three records with 8-byte pointers make 24 bytes, and the message 28 with the count in
    // front.
    const uint32_t bytes = uint32_t(count) * uint32_t(sizeof(Resource*));
    if (BeginMessage(MESSAGE_LOAD_MANY, 4 + bytes)) {
        Queue().WriteValue(uint32_t(count));
        Queue().Write(records, bytes);
        EndMessage();
        return;
    }
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        for (int i = 0; i < count; ++i) {
            records[i]->state_.store(RESOURCESTATE_UNLOADED, std::memory_order_release);
            records[i]->references_.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    NotifyLoadFinished();
}

// Holds at most one record; null just clears it. Passing the record that is already pending works,
// because the lock is held from Release to AddRef and eviction cannot come between.
void ResourceManager::SetPendingResource(Resource* record)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    if (pending_)
        pending_->Release();
    pending_ = record;
    if (pending_)
        pending_->AddRef();
}

void ResourceManager::FinishPendingResource()
{
    Resource* record = nullptr;
    {
        // The record is taken out under the lock, so of two callers one gets it. The pending
        // reference moves to the local pointer and keeps the record alive through Preheat, which
        // runs unlocked.
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        record = pending_;
        pending_ = nullptr;
    }
    if (!record)
        return;
    // An already loaded record has nothing to announce.
    if (!record->IsLoaded())
        record->Preheat();
    record->Release();
}

// --- loading ------------------------------------------------------------------------------------

void ResourceManager::RunLoader(Resource* record)
{
    // The caller has set the state to loading and does not hold the lock: LoadData may take long,
    // and other threads need the manager meanwhile.
    const Time start = Time::Now();
    const int type = record->GetType();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Loading %s resource: %s", GetTypeName(type), record->GetName());
    uint32_t finalState = RESOURCESTATE_LOADED;
    // The type is checked before it is used as a shift count. With an enabled mask of 0xF, type 4
    // gives 0x10, which is not in the mask, so a sound is skipped.
    if (!ValidType(type) || !(enabledTypes_.load(std::memory_order_relaxed) & (1u << type))) {
        // A disabled type (sound off, for example) counts as loaded without data.
        gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Resource loading skipped (%s)", record->GetName());
    } else if (record->LoadData()) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Resource loaded successfully (%s) in %f seconds",
                        record->GetName(), double((Time::Now() - start).ToSeconds()));
    } else {
        gConsole.PrintErrorf(CHANNEL_ASSETS, "Resource loading failed (%s)", record->GetName());
        finalState = RESOURCESTATE_FAILED;
    }
    // Makes the data written by the loader visible before the new state, because readers test the
    // state without the lock.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        record->state_.store(finalState, std::memory_order_release);
    }
    NotifyLoadFinished();
}

// The state is stored before this mutex is taken. A waiter therefore either sees the new state in
// its test or is already asleep when the wake-up comes, and none is missed.
void ResourceManager::NotifyLoadFinished()
{
    std::lock_guard<std::mutex> guard(waitLock_);
    loadFinished_.notify_all();
}

// One condition serves all records, so the test is repeated after each wake-up. Don't call this
// with lock_ held: RunLoader needs that lock to store the final state.
void ResourceManager::WaitWhileLoading(const Resource* record)
{
    std::unique_lock<std::mutex> guard(waitLock_);
    loadFinished_.wait(guard, [record] { return record->GetState() != RESOURCESTATE_LOADING; });
}

// --- requests -----------------------------------------------------------------------------------

void ResourceManager::EvictResources(uint32_t typeMask, uint32_t flagMask, uint32_t flagValue)
{
    const uint8_t unused = 0;
    PostMessageWith(MESSAGE_EVICT, typeMask, flagMask, flagValue, unused);
}

bool ResourceManager::PostPath(uint32_t id, const char* name, const char* extension, const char* directory,
                               const void* prefix, uint32_t prefixBytes)
{
    char path[kMaxVirtualPath];
    // A path that cannot be built, or comes out empty, posts nothing.
    if (!FileSystem::BuildPath(path, name, extension, directory) || !path[0])
        return false;
    const uint32_t length = uint32_t(std::strlen(path));
    // Prefix, length, characters, terminator: "scenes/a" has length 8 and takes 4 + 9 bytes after
    // the prefix. The terminator travels along so that the handler can use the queue's bytes as a
    // string without copying.
    if (!BeginMessage(id, prefixBytes + 4 + length + 1))
        return false;
    if (prefixBytes)
        Queue().Write(prefix, prefixBytes);
    Queue().WriteValue(length);
    Queue().Write(path, length + 1);
    EndMessage();
    return true;
}

void ResourceManager::ReadFileToMemory(void** pointer, const char* name, const char* extension, const char* directory,
                                       uint32_t* size)
{
    // Sent as one block of bytes, so the struct in HandleReadFile must have the same layout. What
    // both pointers refer to must stay valid until the request has been handled.
    struct {
        void** pointer;
        uint32_t* size;
    } targets{pointer, size};
    PostPath(MESSAGE_READ_FILE, name, extension, directory, &targets, sizeof(targets));
}

void ResourceManager::PreloadList(const char* name, const char* extension, const char* directory)
{
    PostPath(MESSAGE_PRELOAD_LIST, name, extension, directory, nullptr, 0);
}

void ResourceManager::ReloadResources(uint32_t typeMask, bool wait)
{
    // Waits for the renderer before the request is posted, so that tasks already queued there are
    // done when the data changes.
    FlushRenderer(true);
    PostMessageWith(MESSAGE_RELOAD, typeMask);
    if (wait)
        Sync();
}

// Returns without waiting for the unloading; call Sync where the memory must be back.
void ResourceManager::UnloadResourceData(uint32_t typeMask, bool keepMarked)
{
    FlushRenderer(true);
    const uint8_t keep = keepMarked ? 1 : 0;
    PostMessageWith(MESSAGE_UNLOAD_DATA, typeMask, keep);
}

void ResourceManager::RestoreResourceData(uint32_t typeMask)
{
    FlushRenderer(true);
    PostMessageWith(MESSAGE_RESTORE_DATA, typeMask);
    // The data is back when Sync returns. The flush after it also covers renderer work queued
    // during the restore.
    Sync();
    FlushRenderer(true);
}

// Goes through the queue and so stays in order with load requests posted earlier for the same
// record.
void ResourceManager::DetachResource(Resource* record)
{
    if (record)
        PostMessageWith(MESSAGE_DETACH, record);
}

void ResourceManager::DumpSoundPool()
{
    PostMessage(MESSAGE_DUMP_SOUND_POOL);
}

// Applies to loads handled after this message; records that are already loaded keep their data.
void ResourceManager::SetEnabledTypes(uint32_t typeMask)
{
    PostMessageWith(MESSAGE_SET_ENABLED_TYPES, typeMask);
}

void ResourceManager::AddNameVariant(const char* suffix)
{
    // The length counts the terminator: "_ab" is sent as 4 and makes a message of 8 bytes. Null is
    // sent as length 0, which the handler ignores.
    const uint32_t length = suffix ? uint32_t(std::strlen(suffix)) + 1 : 0;
    if (!BeginMessage(MESSAGE_ADD_NAME_VARIANT, 4 + length))
        return;
    Queue().WriteValue(length);
    if (length)
        Queue().Write(suffix, length);
    EndMessage();
}

bool ResourceManager::PostJob(Job job, uint32_t argument, const void* extra, uint32_t extraBytes)
{
    // The function pointer and argument come first. The extra bytes stay unread in the queue for
    // the job itself, which must know their layout.
    if (!job || !BeginMessage(MESSAGE_RUN_JOB, uint32_t(sizeof(Job)) + 4 + extraBytes))
        return false;
    Queue().WriteValue(job);
    Queue().WriteValue(argument);
    if (extraBytes)
        Queue().Write(extra, extraBytes);
    EndMessage();
    return true;
}

int ResourceManager::GetNameVariantCount()
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    return nameVariantSuffixes_.Count();
}

// Copies under the lock because the close frees the suffixes. The copy is cut to fit: "_abcd" with
// outSize 4 becomes "_ab". False leaves out unchanged.
bool ResourceManager::GetNameVariant(int i, char* out, size_t outSize)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    if (i < 0 || i >= nameVariantSuffixes_.Count() || !out || outSize == 0)
        return false;
    std::strncpy(out, nameVariantSuffixes_[i], outSize - 1);
    out[outSize - 1] = 0;
    return true;
}

// --- the thread ------------------------------------------------------------------------------------

void ResourceManager::Run()
{
    // The streaming readers get their turn after the queue has been worked on; HandleMessage ends
    // a pass early to keep that gap short.
    CommandThread::Run();
    StreamingFileReader::ServiceAll();
}

// The reads in each case must match the posting method in order and type, as the queue holds plain
// bytes. Unknown ids return true, handled ones false.
bool ResourceManager::HandleMessage(uint32_t id, CommandQueue& reader)
{
    switch (id) {
    case MESSAGE_LOAD: {
        Resource* record = nullptr;
        reader.ReadValue(record);
        HandleLoad(record);
        break;
    }
    case MESSAGE_LOAD_MANY: {
        uint32_t count = 0;
        reader.ReadValue(count);
        for (uint32_t i = 0; i < count; ++i) {
            Resource* record = nullptr;
            if (!reader.ReadValue(record))
                break;
            HandleLoad(record);
        }
        break;
    }
    case MESSAGE_EVICT: {
        uint32_t typeMask = 0;
        uint32_t flagMask = 0;
        uint32_t flagValue = 0;
        reader.ReadValue(typeMask);
        reader.ReadValue(flagMask);
        reader.ReadValue(flagValue);
        HandleEvict(typeMask, flagMask, flagValue);
        break;
    }
    case MESSAGE_READ_FILE: HandleReadFile(reader); break;
    case MESSAGE_PRELOAD_LIST: {
        uint32_t length = 0;
        reader.ReadValue(length);
        // The pointer leads into the queue's own storage and is used before this message is left.
        const auto* path = static_cast<const char*>(reader.SkipRead(length + 1));
        if (path)
            PreloadResourceListFile(path);
        break;
    }
    case MESSAGE_RELOAD:
    case MESSAGE_RESTORE_DATA: {
        uint32_t typeMask = 0;
        reader.ReadValue(typeMask);
        HandleForEachLoaded(id, typeMask, false);
        break;
    }
    case MESSAGE_UNLOAD_DATA: {
        uint32_t typeMask = 0;
        uint8_t keep = 0;
        reader.ReadValue(typeMask);
        reader.ReadValue(keep);
        HandleForEachLoaded(id, typeMask, keep != 0);
        break;
    }
    case MESSAGE_DETACH: {
        Resource* record = nullptr;
        reader.ReadValue(record);
        HandleDetach(record);
        break;
    }
    case MESSAGE_CLOSE: HandleClose(); break;
    case MESSAGE_DUMP_SOUND_POOL: {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        if (containers_[RESOURCE_SOUND])
            containers_[RESOURCE_SOUND]->DumpMemory();
        break;
    }
    case MESSAGE_SET_ENABLED_TYPES: {
        uint32_t typeMask = 0;
        reader.ReadValue(typeMask);
        enabledTypes_.store(typeMask, std::memory_order_relaxed);
        break;
    }
    case MESSAGE_ADD_NAME_VARIANT: {
        uint32_t length = 0;
        reader.ReadValue(length);
        const auto* text = static_cast<const char*>(length ? reader.SkipRead(length) : nullptr);
        // GetNameVariant reads the copy as a string, so text without its terminator is dropped.
        // The copy is made before the lock is taken.
        if (text && text[length - 1] == 0) {
            auto* copy = static_cast<char*>(MemoryAllocate(length));
            std::memcpy(copy, text, length);
            std::lock_guard<SimpleCriticalSection> guard(lock_);
            nameVariantSuffixes_.Add(copy);
        }
        break;
    }
    case MESSAGE_RUN_JOB: {
        Job job = nullptr;
        uint32_t argument = 0;
        if (reader.ReadValue(job) && reader.ReadValue(argument) && job)
            job(argument, reader);
        break;
    }
    default: return true;
    }
    // One request per pass: the streaming readers are refilled between
    // requests, not only after a whole batch.
    return false;
}

void ResourceManager::HandleLoad(Resource* record)
{
    if (!record)
        return;
    // The record may have been loaded directly while its request waited in the queue. A record
    // that failed in between is tried again.
    if (record->GetState() == RESOURCESTATE_LOADED)
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_RESOURCES,
                        "Resource load request skipped. The resource have already been loaded in between (%s)",
                        record->GetName());
    else
        RunLoader(record);
    record->Release();  // the poster's reference
}

// Works in passes: collect under the lock, delete without it, repeat until a pass finds nothing.
// If A holds the last reference to B, the first pass deletes A and the second finds B, provided
// B's type is in the mask.
void ResourceManager::HandleEvict(uint32_t typeMask, uint32_t flagMask, uint32_t flagValue)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Evicting resources");
    int total = 0;
    DynArray<Resource*> work;
    for (;;) {
        {
            std::lock_guard<SimpleCriticalSection> guard(lock_);
            for (int type = RESOURCE_TYPE_COUNT - 1; type >= 0; --type) {
                ResourceContainer* container = containers_[type];
                if (!(typeMask & (1u << type)) || !container)
                    continue;
                DynArray<Resource*>& records = container->records_;
                int kept = 0;
                for (int i = 0; i < records.Count(); ++i) {
                    Resource* record = records[i];
                    const bool unreferenced = record->GetReferenceCount() == 0;
                    // XOR leaves the bits that differ, and the mask picks those that count. With
                    // mask 0x1 and value 0, flags 0x20 give 0 and qualify, while 0x21 gives 1 and
                    // is kept. A mask of 0 accepts all flags.
                    const bool flagsAgree = ((record->GetFlags() ^ flagValue) & flagMask) == 0;
                    // A record being loaded is in use even without a holder.
                    const bool idle = record->GetState() != RESOURCESTATE_LOADING;
                    if (unreferenced && flagsAgree && idle && record != pending_) {
                        // Already unlinked, so the destructor must not look for the record in the
                        // container again.
                        record->container_ = nullptr;
                        work.Add(record);
                    } else {
                        // Survivors move down in place and keep their sorted order, which
                        // LowerBound depends on.
                        records[kept++] = record;
                    }
                }
                records.Resize(kept);
                DynArray<Resource*>& detached = container->detached_;
                // Walks backwards because RemoveAt closes the gap, which would make a forward walk
                // skip an element. Detached records need no matching flags, just a count of 0.
                for (int i = detached.Count() - 1; i >= 0; --i) {
                    if (detached[i]->GetReferenceCount() == 0) {
                        detached[i]->container_ = nullptr;
                        work.Add(detached[i]);
                        detached.RemoveAt(i);
                    }
                }
            }
        }
        if (work.IsEmpty())
            break;
        // Deleting outside the lock: a destructor may release other records,
        // which the next pass then finds unreferenced.
        for (Resource* record : work)
            delete record;
        total += work.Count();
        // Emptied so that the next pass does not delete the same records again.
        work.Clear();
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Evicted %d resources", total);
}

// The targets are written after a complete read; a missing or empty file, lack of memory or a read
// error leaves them as they were. On success the block belongs to the requester, who frees it with
// MemoryFree.
void ResourceManager::HandleReadFile(CommandQueue& reader)
{
    struct {
        void** pointer;
        uint32_t* size;
    } targets{};
    uint32_t length = 0;
    reader.ReadValue(targets);
    reader.ReadValue(length);
    const auto* path = static_cast<const char*>(reader.SkipRead(length + 1));
    if (!path || !targets.pointer)
        return;
    FileReader file(path, nullptr, nullptr);
    const uint32_t size = file.GetSize();
    if (!file.IsOpen() || size == 0)
        return;
    void* block = MemoryTryAllocate(size);
    if (!block) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ResourceManager: no memory to read the %u bytes of %s", size, path);
        return;
    }
    if (!file.Read(block, size)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ResourceManager: reading %s failed", path);
        MemoryFree(block);
        return;
    }
    *targets.pointer = block;
    if (targets.size)
        *targets.size = size;
}

void ResourceManager::HandleForEachLoaded(uint32_t id, uint32_t typeMask, bool keepMarked)
{
    // Held during the whole walk, so Reload, RestoreData and UnloadData run with the lock taken
    // and must not wait for a thread that needs it. Detached records are not visited.
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    for (int type = 0; type < RESOURCE_TYPE_COUNT; ++type) {
        ResourceContainer* container = containers_[type];
        if (!(typeMask & (1u << type)) || !container)
            continue;
        int reloaded = 0;
        for (int i = 0; i < container->records_.Count(); ++i) {
            Resource* record = container->records_[i];
            // Records that are unloaded, loading or failed have no finished data to work on.
            if (record->GetState() != RESOURCESTATE_LOADED)
                continue;
            if (id == MESSAGE_RELOAD) {
                record->Reload();
                ++reloaded;
            } else if (id == MESSAGE_RESTORE_DATA) {
                record->RestoreData();
            } else if (!(keepMarked && (record->GetFlags() & RESOURCEFLAG_KEEP_DATA))) {
                gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES, "Unloading data for resource %s", record->GetName());
                record->UnloadData();
                // Unloading many records can take long, so the streams are serviced between them.
                StreamingFileReader::ServiceAll();
            }
        }
        if (id == MESSAGE_RELOAD)
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES, "Reloaded %d resources", reloaded);
    }
}

// Takes the record out of the name lookup, so a later GetResource with that name creates a new one
// while old holders keep theirs. A record still referenced waits in detached_ for a later eviction
// or the close.
void ResourceManager::HandleDetach(Resource* record)
{
    if (!record)
        return;
    bool remove = false;
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        ResourceContainer* container = record->container_;
        if (container) {
            // Remove also searches detached_, so detaching a record twice does not list it twice.
            container->Remove(record);
            if (record->GetReferenceCount() == 0) {
                record->container_ = nullptr;
                remove = true;
            } else {
                container->detached_.Add(record);
            }
        }
    }
    // Deleted outside the lock, as in eviction. container_ is null by now, so the destructor
    // touches no array.
    if (remove)
        delete record;
}

// Moves the containers out under the lock and deletes them after it. Once the slots are null,
// GetResource and FindResource answer null.
void ResourceManager::HandleClose()
{
    ResourceContainer* containers[RESOURCE_TYPE_COUNT];
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        if (pending_) {
            // The pending reference is dropped before the records go, so pending_ does not outlive
            // what it points to.
            pending_->references_.fetch_sub(1, std::memory_order_relaxed);
            pending_ = nullptr;
        }
        for (int type = 0; type < RESOURCE_TYPE_COUNT; ++type) {
            containers[type] = containers_[type];
            containers_[type] = nullptr;
        }
        for (char* suffix : nameVariantSuffixes_)
            MemoryFree(suffix);
        nameVariantSuffixes_.Release();
    }
    // Runs from animations down to textures, the same type order as in eviction. Records go
    // whether they are referenced or not, so holders must have let go by now.
    for (int type = RESOURCE_TYPE_COUNT - 1; type >= 0; --type)
        delete containers[type];
    started_ = false;
}

void ResourceManager::StreamingReaderOperation(uint32_t code, CommandQueue& reader)
{
    StreamingFileReader* streaming = nullptr;
    // Reads the reader's address from the message and passes it on with the code; a short message
    // or a null address does nothing.
    if (reader.ReadValue(streaming) && streaming)
        StreamingFileReader::HandleOperation(code, streaming);
}

/*
 * Keeps named, counted records and the sorted arrays they are looked up in. A load moves a
 * record's state to loading under the manager's lock, runs the loader without that lock, and ends
 * as loaded or failed; waiting threads watch that state. Reference counts change under the same
 * lock but never delete anything here, so a record at zero stays until it is evicted or its
 * container goes. The name is the sort key, which ties the naming of a record to its place in the
 * container.
 */
#include "core/resources/Resource.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/resources/ResourceContainer.h"
#include "core/resources/ResourceManager.h"
#include "core/text/TextUtils.h"

#include <cstring>
#include <mutex>
#include <strings.h>

// --- Resource -------------------------------------------------------------------------------

Resource::Resource(const char* name)
{
    SetName(name);
}

// With container_ still set, the destructor takes the manager's lock and searches the arrays. Code
// that has already unlinked the record clears container_ first, which skips both.
Resource::~Resource()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Removing unused resource: %s", GetName());
    if (container_) {
        std::lock_guard<SimpleCriticalSection> guard(gResourceManager.GetLock());
        container_->Remove(this);
        container_ = nullptr;
    }
    MemoryFree(name_);
}

// The old copy is freed first, so name must not point into it. Don't rename a record that sits in
// a container: LowerBound relies on the stored order.
void Resource::SetName(const char* name)
{
    MemoryFree(name_);
    name_ = nullptr;
    if (!name)
        return;
    size_t length = std::strlen(name);
    // A name of 2000 characters is cut to 1023 and takes 1024 bytes with its terminator.
    if (length > size_t(kMaxNameCharacters))
        length = size_t(kMaxNameCharacters);
    name_ = static_cast<char*>(MemoryAllocate(length + 1));
    std::memcpy(name_, name, length);
    name_[length] = 0;
}

void Resource::AddRef()
{
    std::lock_guard<SimpleCriticalSection> guard(gResourceManager.GetLock());
    references_.fetch_add(1, std::memory_order_relaxed);
}

void Resource::Release()
{
    std::lock_guard<SimpleCriticalSection> guard(gResourceManager.GetLock());
    // Without this test the unsigned count would wrap from 0 to 4294967295, and eviction would
    // take the record as referenced.
    if (references_.load(std::memory_order_relaxed) == 0) {
        gConsole.PrintErrorf(CHANNEL_ASSETS, "Resource: %s released more often than referenced", GetName());
        return;
    }
    references_.fetch_sub(1, std::memory_order_relaxed);
}

void Resource::RequestLoad()
{
    gResourceManager.RequestLoad(this);
}

void Resource::Load(int mode)
{
    ResourceManager& manager = gResourceManager;
    // On the resource thread a waiting load falls through to the direct load, since that thread
    // cannot wait for a request it has to serve itself.
    if (mode == RESOURCELOAD_WAIT && !manager.IsCurrentThread()) {
        if (!manager.IsRunning()) {
            // Nobody would ever serve the request: load here instead of
            // waiting for ever.
            gConsole.PrintWarningf(CHANNEL_ASSETS,
                                   "Resource::Load: the resource thread is not running; loading %s here", GetName());
        } else {
            ResourceManager::FlushRenderer(false);
            manager.RequestLoad(this);
            ResourceManager::FlushRenderer(false);
            manager.WaitWhileLoading(this);
            return;
        }
    }
    for (;;) {
        {
            // Testing and claiming the state under one lock keeps two threads from both starting
            // the loader. After a wait the loop tests again: a record loaded elsewhere returns,
            // one that failed elsewhere is tried here.
            std::lock_guard<SimpleCriticalSection> guard(manager.GetLock());
            const uint32_t state = GetState();
            if (state == RESOURCESTATE_LOADED)
                return;
            // A load in progress elsewhere is waited for rather than run
            // twice; on the resource thread a queued request for this record
            // is still behind us, so the load runs here and the request will
            // find it loaded.
            if (state != RESOURCESTATE_LOADING || manager.IsCurrentThread()) {
                state_.store(RESOURCESTATE_LOADING, std::memory_order_release);
                break;
            }
        }
        // The resource thread may be held by a render job stamped after the
        // tasks this thread queued: they go first, or neither side moves.
        ResourceManager::FlushRenderer(false);
        manager.WaitWhileLoading(this);
    }
    manager.RunLoader(this);
}

// Queues nothing: an unloaded record returns at once, and a failed one does too. The mode decides
// whether the renderer is flushed first.
void Resource::WaitUntilLoaded(int mode)
{
    if (mode == RESOURCELOAD_WAIT)
        ResourceManager::FlushRenderer(false);
    gResourceManager.WaitWhileLoading(this);
}

// --- ResourceContainer ------------------------------------------------------------------------

ResourceContainer::~ResourceContainer()
{
    // Records may still be referenced: their holders were told by the
    // shut-down order to let go first.
    DynArray<Resource*> records;
    records.Swap(records_);
    for (Resource* record : detached_)
        records.Add(record);
    detached_.Release();
    for (Resource* record : records) {
        // Cleared so that the record's destructor does not search the container that is being
        // destroyed.
        record->container_ = nullptr;
        delete record;
    }
}

Resource* ResourceContainer::Create(const char* name, uint32_t)
{
    gConsole.PrintErrorf(CHANNEL_ASSETS, "Resource of name %s not created!", name);
    return nullptr;
}

// Compares by folded bytes: "Tex\A" and "tex/a" give 0, while "a" against "ab" gives 0 - 98, so a
// prefix sorts first.
int ResourceContainer::CompareNames(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a == '\\' ? '/' : *a);
        unsigned char cb = static_cast<unsigned char>(*b == '\\' ? '/' : *b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
}

// With records a, c, e and the name c, the range 0..3 narrows to 0..1, then to 1..1, and 1 is
// returned. A name after all records gives Count(), so callers test the index.
int ResourceContainer::LowerBound(const char* name) const
{
    int low = 0;
    int high = records_.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (CompareNames(records_[middle]->GetName(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

Resource* ResourceContainer::Find(const char* name) const
{
    const int at = LowerBound(name);
    if (at < records_.Count() && CompareNames(records_[at]->GetName(), name) == 0)
        return records_[at];
    return nullptr;
}

void ResourceContainer::Insert(Resource* record)
{
    records_.Insert(LowerBound(record->GetName()), record);
    record->container_ = this;
}

bool ResourceContainer::Remove(Resource* record)
{
    // Several records may compare equal, so the scan goes on through the equal names until the
    // address matches.
    for (int at = LowerBound(record->GetName()); at < records_.Count(); ++at) {
        if (records_[at] == record) {
            records_.RemoveAt(at);
            return true;
        }
        if (CompareNames(records_[at]->GetName(), record->GetName()) != 0)
            break;
    }
    const int detached = detached_.Find(record);
    if (detached >= 0) {
        detached_.RemoveAt(detached);
        return true;
    }
    return false;
}

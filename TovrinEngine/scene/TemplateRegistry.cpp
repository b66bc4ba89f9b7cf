/*
 * Keeps a stub for each known entity template, so that templates can be found by GUID or folder
 * path before they are loaded. Stubs come from the compiled TemplateInfo.Bin, from a scan of the
 * templates folder or, per scene, from an optimised-template file. They share one array in GUID
 * order, and the first two sources also fill the folder tree. GUID lookups search the array, path
 * lookups walk the tree, and the stub found hands out the template. Until Load has made a root,
 * path lookups find nothing. Nested calls rely on the lock being recursive.
 */
#include "scene/TemplateRegistry.h"

#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/threads/SimpleCriticalSection.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

// A folder record nests at most this deep; deeper files are refused rather
// than recursed into.
constexpr int kMaxFolderDepth = 64;
// Smallest stored stub record: size word, empty name, GUID, type.
constexpr uint32_t kMinStubRecordSize = 4 + 1 + 16 + 4;

struct RegistryState {
    SimpleCriticalSection lock;
    bool loaded = false;
    // Null before Load, after Unload and while ReadTemplateInfo reads its stub records.
    TemplateFolder* root = nullptr;
    // Holds each GUID once after loading, and also stubs that are in no folder. Every insertion or
    // removal has to keep the order, or the binary searches miss stubs.
    DynArray<EntityTemplateStub*> stubs;  // GUID order
    NameString variant;
};

RegistryState& State()
{
    static RegistryState state;
    return state;
}

bool GUIDLess(const EntityTemplateStub* a, const EntityTemplateStub* b)
{
    return GUID::Compare(a->GetGUID(), b->GetGUID()) < 0;
}

// Position after every stub whose GUID is not greater.
int StubUpperBound(const DynArray<EntityTemplateStub*>& stubs, const GUID& guid)
{
    // Everything before low is not greater than guid, everything from high on is greater. With
    // GUIDs 10, 20, 30 a search for 20 gives 2, and so does one for 25, which is where a new stub
    // would go.
    int low = 0;
    int high = stubs.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (GUID::Compare(stubs[middle]->GetGUID(), guid) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Position of the first stub whose GUID is not less than guid, or Count() if there is none. With
// 10, 20, 30 a search for 20 gives 1 and one for 25 gives 2, so callers still have to compare the
// GUID they land on.
int StubLowerBound(const DynArray<EntityTemplateStub*>& stubs, const GUID& guid)
{
    int low = 0;
    int high = stubs.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (GUID::Compare(stubs[middle]->GetGUID(), guid) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Reads one folder record into folder. False (logged) when it is cut or too deep.
bool ReadFolder(FileReader& reader, TemplateFolder* folder, int depth)
{
    // The root is read at depth 0, so depth 64 still passes and 65 is refused. Without the limit
    // the file alone would decide how deep the recursion goes.
    if (depth > kMaxFolderDepth) {
        gConsole.PrintErrorf(CHANNEL_DATA, "TemplateRegistry: folders of TemplateInfo.Bin nest deeper than %d",
                             kMaxFolderDepth);
        return false;
    }
    uint32_t length = 0;
    if (!reader.ReadValue(length) || length > reader.GetRemaining()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "TemplateRegistry: a folder name of TemplateInfo.Bin is cut");
        return false;
    }
    if (length > 0) {
        DynArray<char> name;
        name.Resize(int(length));
        // Set takes the buffer as a C string, so without a closing 0 it would read past the end.
        if (!reader.Read(name.Data(), length) || name[int(length) - 1] != 0) {
            gConsole.PrintErrorf(CHANNEL_DATA, "TemplateRegistry: a folder name of TemplateInfo.Bin is not terminated");
            return false;
        }
        folder->name.Set(name.Data());
    }
    uint32_t stubCount = 0;
    // The product is made in 64 bits: 0x10000000 GUIDs of 16 bytes would wrap to 0 in 32 bits and
    // pass the check.
    if (!reader.ReadValue(stubCount) || uint64_t(stubCount) * 16 > reader.GetRemaining()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "TemplateRegistry: the stub list of folder %s is cut", folder->name.c_str());
        return false;
    }
    for (uint32_t i = 0; i < stubCount; ++i) {
        GUID guid;
        if (!reader.Read(guid.bytes, 16))
            return false;
        EntityTemplateStub* stub = TemplateRegistry::FindStubByGUID(guid);
        if (!stub)
            continue;  // a GUID that names no stub is skipped
        // The tree deletes the stubs its folders hold, so a stub in two folders would be deleted
        // twice.
        if (stub->GetFolder()) {
            gConsole.PrintWarningf(CHANNEL_DATA,
                                   "TemplateRegistry: template %s is listed in two folders; the second is ignored",
                                   stub->GetFileName() ? stub->GetFileName() : "");
            continue;
        }
        folder->AddStub(stub);
    }
    uint32_t childCount = 0;
    // Every child record takes at least its three count words.
    if (!reader.ReadValue(childCount) || uint64_t(childCount) * 12 > reader.GetRemaining()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "TemplateRegistry: the folder list of folder %s is cut",
                             folder->name.c_str());
        return false;
    }
    for (uint32_t i = 0; i < childCount; ++i) {
        auto* child = new TemplateFolder;
        if (!ReadFolder(reader, child, depth + 1)) {
            delete child;
            return false;
        }
        folder->AddChild(child);
    }
    return true;
}

// Empties the registry (the caller holds the lock).
void ClearTree(RegistryState& state)
{
    // Stubs that no folder holds are deleted here; the tree deletes its own.
    DynArray<EntityTemplateStub*> loose;
    // GetFolder has to be asked before the tree is deleted: afterwards the stubs in folders are
    // gone and the loose ones can no longer be told apart.
    for (EntityTemplateStub* stub : state.stubs) {
        stub->SetFlag(TEMPLATESTUB_REGISTERED, false);
        if (!stub->GetFolder())
            loose.Add(stub);
    }
    state.stubs.Release();
    delete state.root;
    state.root = nullptr;
    for (EntityTemplateStub* stub : loose)
        delete stub;
}

// True only when no visited stub has a template left. The release call stands before "&& all", so
// a template in use makes the result false but does not keep the remaining ones from being
// released.
bool ReleaseFolderRecursive(TemplateFolder* folder, bool recursive)
{
    bool all = true;
    for (EntityTemplateStub* stub : folder->stubs)
        all = TemplateRegistry::ReleaseStubTemplate(stub) && all;
    if (recursive)
        for (TemplateFolder* child : folder->children)
            all = ReleaseFolderRecursive(child, true) && all;
    return all;
}

}  // namespace

// --- loading --------------------------------------------------------------------------------------

void TemplateRegistry::Load(bool gameMode)
{
    RegistryState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    if (state.loaded)
        return;
    if (gameMode) {
        FileReader reader("Templates/TemplateInfo.Bin", nullptr, nullptr);
        if (reader.IsOpen()) {
            // This takes the lock again and sets loaded and the variant itself, even when it
            // fails, so nothing is left to do here. A file that does not open falls through to the
            // empty root below.
            ReadTemplateInfo(reader);
            return;
        }
    } else {
        state.root = new TemplateFolder;
        state.root->name.Set("templates");
        char path[4096];
        std::snprintf(path, sizeof(path), "templates");
        ScanFolder(state.root, path, sizeof(path));
    }
    if (!state.root)
        state.root = new TemplateFolder;
    state.loaded = true;
    state.variant.Set("Default");
}

// Reads the stub records, sorts them and drops repeats, and only then reads the folders, because
// ReadFolder looks up its GUIDs in the finished array. The lock is held throughout, so acquire
// calls from other threads wait until this returns.
bool TemplateRegistry::ReadTemplateInfo(FileReader& reader)
{
    RegistryState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    ClearTree(state);
    // Loaded whatever the outcome: a broken file leaves an empty registry
    // rather than one that tries again on every lookup.
    state.loaded = true;
    state.variant.Set("Default");
    // Serves the early return below: an impossible count leaves an empty tree, not a null root.
    state.root = new TemplateFolder;
    uint32_t count = 0;
    // A record takes at least 25 bytes, so 100 bytes left allow at most 4 stubs. This also bounds
    // the Reserve below.
    if (!reader.ReadValue(count) || uint64_t(count) * kMinStubRecordSize > reader.GetRemaining()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "TemplateRegistry: TemplateInfo.Bin claims more stubs than it holds");
        return false;
    }
    delete state.root;
    state.root = nullptr;
    state.stubs.Reserve(int(count));
    DynArray<uint8_t> scratch;
    const ClassDescriptor* descriptor = EntityTemplateStub::GetStaticClassDescriptor();
    bool ordered = true;
    for (uint32_t i = 0; i < count; ++i) {
        auto* stub = new EntityTemplateStub;
        if (!descriptor->ReadSizedProperties(reader, scratch, ToReflectedObject(stub), 0)) {
            gConsole.PrintErrorf(CHANNEL_DATA, "TemplateRegistry: stub record %u of TemplateInfo.Bin is cut or corrupt",
                                 i);
            delete stub;
            ClearTree(state);
            state.root = new TemplateFolder;
            return false;
        }
        if (!state.stubs.IsEmpty() && GUIDLess(stub, state.stubs[state.stubs.Count() - 1]))
            ordered = false;
        state.stubs.Add(stub);
    }
    // The array is searched by binary search: it must be in GUID order.
    if (!ordered) {
        gConsole.PrintWarningf(CHANNEL_DATA,
                               "TemplateRegistry: stub records of TemplateInfo.Bin are not in GUID order; sorted");
        // A stable sort keeps equal GUIDs in file order, so the loop below drops the later record
        // and not the first.
        std::stable_sort(state.stubs.begin(), state.stubs.end(), GUIDLess);
    }
    // i advances only past a stub that is kept, because RemoveAt moves the next one into the gap.
    // With GUIDs 5, 7, 7, 9 the stub at 2 is deleted, 9 moves to 2 and is then compared with the 7
    // at 1.
    for (int i = 0; i < state.stubs.Count();) {
        if (i > 0 && state.stubs[i]->GetGUID() == state.stubs[i - 1]->GetGUID()) {
            gConsole.PrintWarningf(CHANNEL_DATA, "TemplateRegistry: template %s repeats the GUID of %s; it is left out",
                                   state.stubs[i]->GetFileName() ? state.stubs[i]->GetFileName() : "",
                                   state.stubs[i - 1]->GetFileName() ? state.stubs[i - 1]->GetFileName() : "");
            delete state.stubs[i];
            state.stubs.RemoveAt(i);
            continue;
        }
        state.stubs[i]->SetFlag(TEMPLATESTUB_REGISTERED, true);
        ++i;
    }
    state.root = new TemplateFolder;
    if (!ReadFolder(reader, state.root, 0)) {
        ClearTree(state);
        state.root = new TemplateFolder;
        return false;
    }
    return true;
}

// Turns each .template file of one directory into a stub in folder and scans each subdirectory
// into a child folder. path is also the working buffer: a name is appended before the recursion
// and cut off after it, so the caller gets it back unchanged. A file that cannot be read or
// repeats a GUID is logged and left out, and the scan goes on.
void TemplateRegistry::ScanFolder(TemplateFolder* folder, char* path, size_t pathSize)
{
    DirectoryIterator iterator(path, "*");
    if (!iterator.IsOpen())
        return;
    while (const char* entry = iterator.Next()) {
        if (!iterator.IsDirectory()) {
            char extension[64];
            SplitPath(entry, nullptr, 0, nullptr, 0, nullptr, 0, extension, sizeof(extension));
            if (strcasecmp(extension, ".template") != 0)
                continue;
            auto* stub = new EntityTemplateStub;
            char filePath[4096];
            std::snprintf(filePath, sizeof(filePath), "%s/%s", path, entry);
            if (!stub->ReadTemplateFile(filePath)) {
                gConsole.PrintErrorf(CHANNEL_DATA, "Unable to load template entity from file: %s/%s", path, entry);
                delete stub;
                continue;
            }
            // Registering comes before AddStub, so a stub whose GUID is taken is in neither the
            // array nor the tree and can simply be deleted. The file met first keeps the GUID.
            if (!RegisterStub(stub)) {
                char holder[4096] = "";
                if (const EntityTemplateStub* other = FindStubByGUID(stub->GetGUID()))
                    other->GetFullPath(holder, sizeof(holder));
                gConsole.PrintErrorf(CHANNEL_DATA,
                                     "Unable to register template due to duplicated GUID: %s/%s (guid used by %s)",
                                     path, entry, holder);
                delete stub;
                continue;
            }
            folder->AddStub(stub);
            continue;
        }
        if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0 || strcasecmp(entry, ".svn") == 0)
            continue;
        const size_t length = std::strlen(path);
        // Counts the slash and the closing 0: "templates" and "Units" need 9 + 1 + 5 + 1 = 16
        // bytes. A directory whose path does not fit is skipped without a message.
        if (length + 1 + std::strlen(entry) + 1 > pathSize)
            continue;
        auto* child = new TemplateFolder;
        child->name.Set(entry);
        folder->AddChild(child);
        std::snprintf(path + length, pathSize - length, "/%s", entry);
        ScanFolder(child, path, pathSize);
        path[length] = 0;
    }
}

// ClearTree deletes the registered stubs even if their templates are still in use, so no stub
// pointer may be kept beyond this call. Clearing loaded at the end lets Load run again.
void TemplateRegistry::Unload()
{
    RegistryState& state = State();
    if (!state.loaded)
        return;
    state.variant.Set(nullptr);
    PurgeOptimizedStubs();
    ReleaseAllTemplates();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    ClearTree(state);
    state.loaded = false;
}

bool TemplateRegistry::IsLoaded()
{
    return State().loaded;
}

void TemplateRegistry::LoadOptimizedTemplates(const char* name, const char* directory)
{
    FileReader reader(name, "opt", directory, FILEFLAG_MOUNTED_ONLY);
    if (!reader.IsOpen() || reader.GetSize() <= 7)
        return;
    uint32_t version = 0;
    uint32_t count = 0;
    if (!reader.ReadValue(version))
        return;
    if (version < kOptimizedTemplateMinVersion) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Wrong opt file version %s", name ? name : "");
        return;
    }
    // Each record takes at least its GUID, type and property size word.
    if (!reader.ReadValue(count) || uint64_t(count) * 24 > reader.GetRemaining()) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "TemplateRegistry: opt file %s claims more templates than it holds",
                             name ? name : "");
        return;
    }
    // The stub calls in the loop take no reader; the file reaches them through this shared
    // pointer. It points to a local object, so it has to be cleared before the function returns.
    EntityTemplate::SetOptimizedTemplateStream(&reader);
    DynArray<EntityTemplateStub*> made;
    for (uint32_t j = 0; j < count; ++j) {
        auto* stub = new EntityTemplateStub;
        // The records follow one another without sizes of their own: after a
        // template that cannot be made or read, nothing further can be found.
        EntityTemplate* created = stub->CreateOptimizedTemplate(j, ENTITY_MESH);
        if (!created || !created->EnsureLoaded()) {
            // With 10 records and a failure at j = 3, records 3 to 9 are given up and 7 is logged.
            // The three made before it are still registered below.
            gConsole.PrintErrorf(CHANNEL_LEVEL,
                                 "TemplateRegistry: optimised template %u of %s could not be read; %u skipped", j,
                                 name ? name : "", count - j);
            delete stub;
            break;
        }
        made.Add(stub);
    }
    {
        RegistryState& state = State();
        std::lock_guard<SimpleCriticalSection> guard(state.lock);
        for (EntityTemplateStub* stub : made) {
            stub->RefreshFromTemplate();
            if (!RegisterStub(stub))
                delete stub;  // a repeated GUID: the scene keeps the first
        }
    }
    EntityTemplate::SetOptimizedTemplateStream(nullptr);
}

// Templates in use stay attached, and the tree keeps its stubs, so later lookups still find them.
// LoadOptimizedTemplates puts its stubs in no folder, so the walk over the tree misses them and
// the purge has to follow.
void TemplateRegistry::ReleaseAllTemplates()
{
    RegistryState& state = State();
    {
        std::lock_guard<SimpleCriticalSection> guard(state.lock);
        if (state.root)
            ReleaseFolderRecursive(state.root, true);
    }
    PurgeOptimizedStubs();
}

void TemplateRegistry::PurgeOptimizedStubs()
{
    RegistryState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    // Stubs that stay are moved down over the deleted ones, which keeps the GUID order. Take A,
    // O1, B, O2, with O1 and O2 optimised and only O2 in use: the array becomes A, B, O2 and kept
    // ends at 3.
    int kept = 0;
    for (int i = 0; i < state.stubs.Count(); ++i) {
        EntityTemplateStub* stub = state.stubs[i];
        if ((stub->GetFlags() & TEMPLATESTUB_OPTIMIZED) && ReleaseStubTemplate(stub)) {
            stub->SetFlag(TEMPLATESTUB_REGISTERED, false);
            delete stub;
            continue;
        }
        state.stubs[kept++] = stub;
    }
    state.stubs.Resize(kept);
}

// --- registration -----------------------------------------------------------------------------------

bool TemplateRegistry::RegisterStub(EntityTemplateStub* stub)
{
    // A refused stub stays with the caller, who has to delete it.
    if (!stub || (stub->GetFlags() & TEMPLATESTUB_REGISTERED))
        return false;
    RegistryState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    const int at = StubUpperBound(state.stubs, stub->GetGUID());
    // The upper bound lies just behind an equal GUID, so one look at the entry before it finds a
    // repeat. Otherwise the same position is right for Insert.
    if (at > 0 && state.stubs[at - 1]->GetGUID() == stub->GetGUID())
        return false;
    stub->SetFlag(TEMPLATESTUB_REGISTERED, true);
    state.stubs.Insert(at, stub);
    return true;
}

void TemplateRegistry::UnregisterStub(EntityTemplateStub* stub)
{
    if (!stub || !(stub->GetFlags() & TEMPLATESTUB_REGISTERED))
        return;
    RegistryState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    // The search uses the GUID the stub has now, so the GUID must not change while the stub is
    // registered: the entry would not be found and would stay. The stub is neither deleted nor
    // taken out of its folder.
    const int at = StubLowerBound(state.stubs, stub->GetGUID());
    if (at < state.stubs.Count() && state.stubs[at] == stub) {
        state.stubs.RemoveAt(at);
        stub->SetFlag(TEMPLATESTUB_REGISTERED, false);
    }
}

// --- lookups -------------------------------------------------------------------------------------------

EntityTemplateStub* TemplateRegistry::FindStubByGUID(const GUID& guid)
{
    const DynArray<EntityTemplateStub*>& stubs = State().stubs;
    const int at = StubLowerBound(stubs, guid);
    if (at < stubs.Count() && stubs[at]->GetGUID() == guid)
        return stubs[at];
    return nullptr;
}

EntityTemplateStub* TemplateRegistry::FindStubByPath(const TemplateFolder* folder, const char* path)
{
    if (!folder)
        folder = State().root;
    if (!folder || !path)
        return nullptr;
    // For "Units/Tank" the separator is at 5: FindChild gets the first 5 characters, path moves on
    // to "Tank", and the next round finds no separator and asks that folder for the stub.
    while (true) {
        const char* separator = std::strpbrk(path, "/\\");
        if (!separator)
            return folder->FindStub(path);
        folder = folder->FindChild(path, size_t(separator - path));
        if (!folder)
            return nullptr;
        path = separator + 1;
    }
}

EntityTemplate* TemplateRegistry::FindTemplateByGUID(const GUID& guid, uint32_t mode)
{
    EntityTemplateStub* stub = FindStubByGUID(guid);
    // Only TEMPLATELOAD_CREATE asks the stub to make a template it does not have, so with another
    // mode the result can be null although the GUID is known.
    return stub ? stub->GetTemplate(mode == TEMPLATELOAD_CREATE) : nullptr;
}

EntityTemplate* TemplateRegistry::FindTemplateByName(const char* path, uint32_t mode)
{
    EntityTemplateStub* stub = FindStubByPath(nullptr, path);
    return stub ? stub->GetTemplate(mode == TEMPLATELOAD_CREATE) : nullptr;
}

EntityTemplate* TemplateRegistry::AcquireTemplateByGUID(const GUID& guid, uint32_t mode)
{
    RegistryState& state = State();
    // The lock spans lookup and acquire, so no purge on another thread can delete the stub in
    // between.
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    EntityTemplateStub* stub = FindStubByGUID(guid);
    return stub ? stub->AcquireTemplate(mode) : nullptr;
}

EntityTemplate* TemplateRegistry::AcquireTemplateByName(const char* path, uint32_t mode)
{
    RegistryState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    EntityTemplateStub* stub = FindStubByPath(nullptr, path);
    return stub ? stub->AcquireTemplate(mode) : nullptr;
}

bool TemplateRegistry::PreloadTemplateByName(const char* path)
{
    if (!path || !path[0] || !State().loaded)
        return false;
    EntityTemplateStub* stub = FindStubByPath(nullptr, path);
    if (!stub)
        return false;
    stub->GetTemplate(true);
    return true;
}

bool TemplateRegistry::GetFolderPath(const TemplateFolder* folder, char* out, size_t size, bool withRoot)
{
    if (!out || size == 0)
        return false;
    out[0] = 0;
    // ReadFolder allows depths 0 to 64, which is 65 folders, and the chain has room for 66. It is
    // gathered upwards and written in reverse: "Units" below the root "templates" gives "Units/",
    // or "templates/Units/" with withRoot. A null folder gives an empty path and true.
    const TemplateFolder* chain[kMaxFolderDepth + 2];
    int depth = 0;
    for (const TemplateFolder* f = folder; f && depth < kMaxFolderDepth + 2; f = f->parent)
        chain[depth++] = f;
    size_t used = 0;
    for (int i = depth - 1; i >= 0; --i) {
        const TemplateFolder* f = chain[i];
        if (!f->parent && !withRoot)
            continue;
        if (f->name.IsEmpty())
            continue;
        const int written = std::snprintf(out + used, size - used, "%s/", f->name.c_str());
        // snprintf returns the length it needed, so a value that reaches the space left means the
        // text was cut. "Units/" has 6 characters and needs 7 bytes; with 6 left it is refused.
        if (written < 0 || size_t(written) >= size - used)
            return false;
        used += size_t(written);
    }
    return true;
}

bool TemplateRegistry::ReleaseFolderTemplates(TemplateFolder* folder, bool recursive)
{
    if (!folder)
        return true;
    RegistryState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    return ReleaseFolderRecursive(folder, recursive);
}

bool TemplateRegistry::ReleaseStubTemplate(EntityTemplateStub* stub)
{
    RegistryState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    EntityTemplate* held = stub->GetLoadedTemplateOrNull();
    if (!held)
        return true;
    // The acquire methods hold the same lock, so they cannot add a reference between this test and
    // DetachTemplate.
    if (held->GetUsageCount() != 0)
        return false;
    stub->DetachTemplate();
    return true;
}

// --- state ---------------------------------------------------------------------------------------------------

TemplateFolder* TemplateRegistry::GetRoot()
{
    return State().root;
}

int TemplateRegistry::GetStubCount()
{
    return State().stubs.Count();
}

EntityTemplateStub* TemplateRegistry::GetStubAt(int index)
{
    const DynArray<EntityTemplateStub*>& stubs = State().stubs;
    return index >= 0 && index < stubs.Count() ? stubs[index] : nullptr;
}

const NameString& TemplateRegistry::GetTemplateVariant()
{
    return State().variant;
}

void TemplateRegistry::SetTemplateVariant(const char* variant)
{
    // A load sets the variant back to "Default" and Unload empties it, so another choice has to be
    // made after loading.
    State().variant.Set(variant);
}

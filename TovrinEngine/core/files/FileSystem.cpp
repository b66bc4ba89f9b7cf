/*
 * Turns virtual paths into streams, existence checks and host-file changes by picking one mount
 * from a shared sorted table. BuildPath first composes the path; ResolveLocked then splits it,
 * under the lock, into a host path or a mount plus remainder, and a host helper or the mount does
 * the work. The table, the pending preheat request and the one preheated stream sit in a single
 * state object behind a single lock. Some operations call others while holding that lock, so it
 * has to stay recursive. A path resolves only after its mount has been added.
 */
#include "core/files/FileSystem.h"

#include "core/base/GameConsole.h"
#include "core/containers/DynArray.h"
#include "core/files/ContainerFile.h"
#include "core/files/DirectoryMount.h"
#include "core/files/HostFiles.h"
#include "core/threads/SimpleCriticalSection.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process-wide state. Built on first use, so that objects constructed
// during static initialisation may already mount and open files.
struct FileSystemState {
    SimpleCriticalSection lock;
    DynArray<Mount*> mounts;  // sorted by mount point, strcasecmp order
    // An empty string means that no request is pending; preheatFlags has a meaning only while this
    // is non-empty.
    char preheatRequest[kMaxVirtualPath] = "";
    uint32_t preheatFlags = 0;
    // Owned here until OpenInputStream hands it out. preheatedPath is non-empty exactly while this
    // pointer is non-null, so both change together.
    InputStream* preheated = nullptr;
    char preheatedPath[kMaxVirtualPath] = "";

    ~FileSystemState() { DeleteAll(); }

    // The unclaimed stream goes before the mounts because one of them may have opened it. Streams
    // already handed out belong to their callers and are not tracked here.
    void DeleteAll()
    {
        delete preheated;
        preheated = nullptr;
        preheatedPath[0] = 0;
        preheatRequest[0] = 0;
        for (Mount* mount : mounts)
            delete mount;
        mounts.Release();
    }
};

FileSystemState& State()
{
    // A function-local static is constructed once, on the first call, even when several threads
    // arrive together.
    static FileSystemState state;
    return state;
}

// Index of the first mount whose name compares greater than name.
int UpperBound(const DynArray<Mount*>& mounts, const char* name)
{
    // Entries before low compare less than or equal to name, entries from high on compare greater.
    // With data, locals, project and the name LOCALS, middle is 1 and low becomes 2, then middle
    // is 2 and high becomes 2, so the result is 2. An empty table gives 0.
    int low = 0;
    int high = mounts.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (strcasecmp(mounts[middle]->GetMountPoint(), name) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// An equal name can only sit directly before the upper bound, so one further comparison settles
// the lookup. The caller must hold the lock.
Mount* FindLocked(const char* name)
{
    const DynArray<Mount*>& mounts = State().mounts;
    const int upper = UpperBound(mounts, name);
    if (upper > 0 && strcasecmp(mounts[upper - 1]->GetMountPoint(), name) == 0)
        return mounts[upper - 1];
    return nullptr;
}

// Inserting at the upper bound keeps the order that the binary search depends on. Callers try
// FindLocked first, which keeps the names unique.
void InsertLocked(Mount* mount)
{
    DynArray<Mount*>& mounts = State().mounts;
    mounts.Insert(UpperBound(mounts, mount->GetMountPoint()), mount);
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Cuts in place and keeps length in step: "maps/one./" becomes "maps/one". Text made only of dots
// and separators shrinks to nothing.
void TrimTrailing(char* out, size_t& length)
{
    while (length > 0 && (out[length - 1] == '.' || IsSeparator(out[length - 1])))
        out[--length] = 0;
}

bool Append(char* out, size_t& length, const char* text)
{
    const size_t textLength = std::strlen(text);
    // The comparison leaves room for the terminator: at length 4090 five more characters fit and
    // six are refused. A refusal leaves out and length as they were.
    if (length + textLength >= kMaxVirtualPath)
        return false;
    std::memcpy(out + length, text, textLength + 1);
    length += textLength;
    return true;
}

// NONE covers an empty path, a refused host path and a name that no mount carries.
enum class Target { NONE, HOST, MOUNTED };

// Splits a built path into its mount and the rest. Takes the lock's holder's word for it.
Target ResolveLocked(const char* path, uint32_t flags, Mount*& mount, const char*& rest)
{
    mount = nullptr;
    rest = nullptr;
    if (!path[0])
        return Target::NONE;
    // The test sees the built path, so a name given with a leading backslash already starts with
    // "/" and is refused under the flag as well.
    if (path[0] == '/') {
        if (flags & FILEFLAG_MOUNTED_ONLY) {
            gConsole.PrintErrorf(CHANNEL_DATA, "FileSystem: host path %s refused for a data name", path);
            return Target::NONE;
        }
        return Target::HOST;
    }
    const char* slash = std::strchr(path, '/');
    const size_t nameLength = slash ? size_t(slash - path) : std::strlen(path);
    char name[kMaxVirtualPath];
    const size_t kept = nameLength < kMaxVirtualPath - 1 ? nameLength : kMaxVirtualPath - 1;
    std::memcpy(name, path, kept);
    name[kept] = 0;
    mount = FindLocked(name);
    if (!mount)
        return Target::NONE;
    // rest points into path, so path must outlive it. "data/maps/one.dat" gives the name "data"
    // and the rest "/maps/one.dat"; plain "data" gives an empty rest.
    rest = path + nameLength;
    return Target::MOUNTED;
}

}  // namespace

// --- mounts -------------------------------------------------------------------------------

bool FileSystem::MountDirectory(const char* mountPoint, const char* directory)
{
    if (!mountPoint || !*mountPoint || !directory)
        return false;
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    // Lookup and insertion happen under one hold of the lock, so two threads cannot both add the
    // same name.
    if (FindLocked(mountPoint)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Mount point %s already mounted", mountPoint);
        return false;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Mounting directory %s to %s", directory, mountPoint);
    InsertLocked(new DirectoryMount(mountPoint, directory, strcasecmp(mountPoint, "project") == 0));
    return true;
}

bool FileSystem::MountContainer(const char* mountPoint, const char* containerPath, int slot, uint32_t hashMultiplier,
                                int extraCount)
{
    if (!mountPoint || !*mountPoint || !containerPath || !*containerPath)
        return false;
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    // A taken name is not an error in itself here: the existing mount decides whether it can
    // absorb the files, and only its refusal is reported as a conflict.
    if (Mount* existing = FindLocked(mountPoint)) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Adding extra files to mounted container %s at %s",
                        containerPath, mountPoint);
        const bool added = existing->AddExtraFiles(containerPath, slot, hashMultiplier, extraCount);
        if (!added)
            gConsole.PrintErrorf(CHANNEL_DATA, "Mount point %s already mounted", mountPoint);
        return added;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Mounting container %s at %s", containerPath, mountPoint);
    auto* mount = new ContainerMount(mountPoint, containerPath, slot, hashMultiplier, extraCount);
    // A container that failed to mount is deleted before it reaches the table, so its name stays
    // free for another attempt.
    if (!mount->IsValid()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Unable to mount container: %s", containerPath);
        delete mount;
        return false;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_DATA, "Container mounted successfully: %s", containerPath);
    InsertLocked(mount);
    return true;
}

Mount* FileSystem::FindMount(const char* mountPoint)
{
    if (!mountPoint)
        return nullptr;
    char name[kMaxVirtualPath];
    std::strncpy(name, mountPoint, sizeof(name) - 1);
    // strncpy writes no terminator when the source fills the space it was given.
    name[sizeof(name) - 1] = 0;
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    return FindLocked(name);
}

void FileSystem::UnmountAll()
{
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    State().DeleteAll();
}

int FileSystem::GetMountCount()
{
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    return State().mounts.Count();
}

// --- paths --------------------------------------------------------------------------------

bool FileSystem::BuildPath(char* out, const char* name, const char* extension, const char* directory)
{
    out[0] = 0;
    // The parts are checked before anything is composed. A null part passes, since it is simply
    // left out.
    if (PathHasParentReference(name) || PathHasParentReference(directory) || PathHasParentReference(extension))
        return false;
    // Directory "data\", name "./maps\one" and extension ".dat" grow as "data", "data/maps\one",
    // "data/maps\one.dat", and the last loop turns this into "data/maps/one.dat". With no usable
    // part the result is true with an empty out, which ResolveLocked answers with NONE.
    size_t length = 0;
    if (directory) {
        if (!Append(out, length, directory)) {
            out[0] = 0;
            return false;
        }
        TrimTrailing(out, length);
    }
    if (name) {
        const char* rest = name;
        if (length == 0) {
            // Only dots are dropped here, so "/..." stays a host path; a
            // leading "./" means the current place, never the host's root.
            for (;;) {
                if (rest[0] == '.' && IsSeparator(rest[1])) {
                    rest += 2;
                    // The whole run of separators goes, otherwise ".//maps" would leave "/maps", a
                    // host path.
                    while (IsSeparator(*rest))
                        ++rest;
                    continue;
                }
                break;
            }
            while (*rest == '.')
                ++rest;
        } else {
            // Behind a directory, leading separators are dropped too, so "data" with "/maps" gives
            // "data/maps".
            while (*rest == '.' || IsSeparator(*rest))
                ++rest;
        }
        if (*rest) {
            // The joining slash is added only when something precedes the name. An Append that
            // fails halfway leaves a partial path, hence the reset of out.
            if ((length > 0 && !Append(out, length, "/")) || !Append(out, length, rest)) {
                out[0] = 0;
                return false;
            }
            TrimTrailing(out, length);
        }
    }
    if (extension) {
        const char* rest = extension;
        while (*rest == '.' || IsSeparator(*rest))
            ++rest;
        // The dot is supplied here, so "dat" and ".dat" give the same result and an extension of
        // dots alone adds nothing.
        if (*rest && (!Append(out, length, ".") || !Append(out, length, rest))) {
            out[0] = 0;
            return false;
        }
    }
    // Converting last works because the steps above accept both separators; ResolveLocked looks
    // for "/" only.
    for (char* c = out; *c; ++c)
        if (*c == '\\')
            *c = '/';
    return true;
}

bool FileSystem::GetPhysicalPath(const char* name, const char* extension, const char* directory, char* out,
                                 size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    char path[kMaxVirtualPath];
    if (!BuildPath(path, name, extension, directory))
        return false;
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    Mount* mount = nullptr;
    const char* rest = nullptr;
    // Passing 0 as flags accepts absolute paths. The lock stays held through the mount's own call,
    // so UnmountAll cannot delete it meanwhile.
    switch (ResolveLocked(path, 0, mount, rest)) {
    case Target::HOST: {
        const size_t length = std::strlen(path);
        const size_t kept = length < outSize - 1 ? length : outSize - 1;
        std::memcpy(out, path, kept);
        out[kept] = 0;
        return true;
    }
    case Target::MOUNTED: return mount->GetPhysicalPath(rest, out, outSize);
    case Target::NONE: break;
    }
    return false;
}

// --- files --------------------------------------------------------------------------------

InputStream* FileSystem::OpenInputStream(const char* name, const char* extension, const char* directory, uint32_t flags)
{
    char path[kMaxVirtualPath];
    if (!BuildPath(path, name, extension, directory))
        return nullptr;
    FileSystemState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    if (state.preheated) {
        // The match is by path alone: the caller receives a stream opened with the flags of the
        // preheat request. Emptying the slot passes ownership on and makes the next open of this
        // path start afresh.
        if (strcasecmp(state.preheatedPath, path) == 0) {
            InputStream* stream = state.preheated;
            state.preheated = nullptr;
            state.preheatedPath[0] = 0;
            return stream;
        }
        // A mismatch is only logged. The preheated stream stays in its slot for a later open, and
        // this call continues normally.
        gConsole.PrintErrorf(
            CHANNEL_DATA, "Preheated stream conflict. Serious performance degradation occured! Expected: %s, got: %s",
            state.preheatedPath, path);
    }
    Mount* mount = nullptr;
    const char* rest = nullptr;
    InputStream* stream = nullptr;
    switch (ResolveLocked(path, flags, mount, rest)) {
    // The host helper has already turned an invalid stream into null, so only streams from mounts
    // need the check below.
    case Target::HOST: return OpenHostInputStream(path, flags);
    case Target::MOUNTED: stream = mount->OpenInputStream(rest, flags); break;
    case Target::NONE: return nullptr;
    }
    if (stream && !stream->IsValid()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

OutputStream* FileSystem::OpenOutputStream(const char* name, const char* extension, const char* directory,
                                           uint32_t flags)
{
    char path[kMaxVirtualPath];
    if (!BuildPath(path, name, extension, directory))
        return nullptr;
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    Mount* mount = nullptr;
    const char* rest = nullptr;
    OutputStream* stream = nullptr;
    switch (ResolveLocked(path, flags, mount, rest)) {
    case Target::HOST: return OpenHostOutputStream(path, flags, 0644);
    case Target::MOUNTED: stream = mount->OpenOutputStream(rest, flags); break;
    case Target::NONE: return nullptr;
    }
    if (stream && !stream->IsValid()) {
        // Deleting an output stream can replace the target file, so an invalid one is discarded
        // first.
        stream->Discard();
        delete stream;
        return nullptr;
    }
    return stream;
}

bool FileSystem::FileExists(const char* name, const char* extension, const char* directory)
{
    char path[kMaxVirtualPath];
    if (!BuildPath(path, name, extension, directory))
        return false;
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    Mount* mount = nullptr;
    const char* rest = nullptr;
    switch (ResolveLocked(path, 0, mount, rest)) {
    case Target::HOST: return HostFileExists(path);
    case Target::MOUNTED: return mount->FileExists(rest);
    case Target::NONE: break;
    }
    return false;
}

bool FileSystem::RemoveFile(const char* name, const char* extension, const char* directory)
{
    char host[kMaxVirtualPath];
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    // GetPhysicalPath takes the same lock again, which relies on its being recursive. Paths in
    // containers have no host path and end here with false.
    if (!GetPhysicalPath(name, extension, directory, host, sizeof(host)))
        return false;
    if (unlink(host) == 0)
        return true;
    // A file that was not there is an ordinary outcome and goes unlogged; other failures are
    // reported.
    if (errno != ENOENT)
        gConsole.PrintErrorf(CHANNEL_DATA, "FileSystem: cannot remove %s (%s)", host, std::strerror(errno));
    return false;
}

bool FileSystem::CreateDirectory(const char* name, const char* directory)
{
    char path[kMaxVirtualPath];
    if (!BuildPath(path, name, nullptr, directory))
        return false;
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    Mount* mount = nullptr;
    const char* rest = nullptr;
    // This resolution only finds out which mount is concerned, for the choice of mode below; the
    // host path comes from GetPhysicalPath, which builds and resolves again.
    const Target target = ResolveLocked(path, 0, mount, rest);
    if (target == Target::NONE)
        return false;
    char host[kMaxVirtualPath];
    if (!GetPhysicalPath(name, nullptr, directory, host, sizeof(host)))
        return false;
    // The player's data is nobody else's business; everything else is
    // readable like any installed data.
    const auto* directoryMount = target == Target::MOUNTED ? dynamic_cast<DirectoryMount*>(mount) : nullptr;
    const mode_t mode = directoryMount && directoryMount->IsPrivate() ? 0700 : 0755;
    // mkdir creates the last component only, so a missing parent gives false. The process umask
    // may narrow the mode further.
    return mkdir(host, mode) == 0;
}

// --- preheating ---------------------------------------------------------------------------

void FileSystem::RequestPreheat(const char* name, const char* extension, const char* directory, uint32_t flags)
{
    FileSystemState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    // Composes straight into the shared buffer, so the lock must already be held. A name that
    // cannot be built therefore also cancels an earlier request.
    if (!BuildPath(state.preheatRequest, name, extension, directory))
        state.preheatRequest[0] = 0;
    state.preheatFlags = flags;
}

void FileSystem::Preheat()
{
    FileSystemState& state = State();
    std::lock_guard<SimpleCriticalSection> guard(state.lock);
    if (!state.preheatRequest[0])
        return;
    // The slot must be empty before the open below: OpenInputStream would otherwise hand back the
    // old stream for an equal path, or log a conflict for a different one.
    if (state.preheated) {
        gConsole.PrintErrorf(CHANNEL_DATA,
                             "Previous preheated stream not consumed. Serious performance degradation occured!");
        delete state.preheated;
        state.preheated = nullptr;
        state.preheatedPath[0] = 0;
    }
    char path[kMaxVirtualPath];
    std::memcpy(path, state.preheatRequest, sizeof(path));
    // Clearing the request before the open makes it run once, even when the open fails; path keeps
    // the copy still needed.
    state.preheatRequest[0] = 0;
    InputStream* stream = OpenInputStream(path, nullptr, nullptr, state.preheatFlags);
    if (stream) {
        state.preheated = stream;
        std::memcpy(state.preheatedPath, path, sizeof(path));
    } else {
        gConsole.PrintWarningf(CHANNEL_DATA,
                               "Cannot preheat input stream: %s. Serious performance degradation occured!", path);
    }
}

bool FileSystem::HasPreheatedStream()
{
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    // The answer may be outdated once the lock is released, as another thread can take the stream.
    return State().preheated != nullptr;
}

// --- DirectoryIterator ----------------------------------------------------------------------

DirectoryIterator::DirectoryIterator(const char* path, const char* pattern)
{
    char built[kMaxVirtualPath];
    if (!FileSystem::BuildPath(built, path, nullptr, nullptr))
        return;
    std::lock_guard<SimpleCriticalSection> guard(State().lock);
    Mount* mount = nullptr;
    const char* rest = nullptr;
    // An early return leaves listing_ null, which IsOpen, Next and IsDirectory treat as an empty
    // iteration.
    if (ResolveLocked(built, 0, mount, rest) != Target::MOUNTED)
        return;
    // The listing receives its path without the leading slash: "data/maps" passes "maps", and a
    // bare mount name passes an empty string.
    if (*rest == '/')
        ++rest;
    listing_ = mount->OpenListing(rest, pattern);
    if (listing_ && !listing_->IsOpen()) {
        delete listing_;
        listing_ = nullptr;
    }
}

DirectoryIterator::~DirectoryIterator()
{
    delete listing_;
}

const char* DirectoryIterator::Next()
{
    // Runs without the file system lock, which covered only the opening of the listing.
    return listing_ ? listing_->Next() : nullptr;
}

bool DirectoryIterator::IsDirectory() const
{
    return listing_ && listing_->IsDirectory();
}

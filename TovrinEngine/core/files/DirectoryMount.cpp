/*
 * Serves a mount point from a host directory, next to the plain defaults of the Mount base. File
 * checks, opens and physical path queries go through ResolveHostPath, which refuses parent
 * references, joins directory and path, and has ResolveHostPathNoCase produce the host name. The
 * host file functions then work on that result.
 */
#include "core/files/DirectoryMount.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/HostFiles.h"

#include <cstring>

namespace {

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryAllocate(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

Mount::Mount(const char* mountPoint)
{
    if (mountPoint && *mountPoint)
        mountPoint_ = CopyText(mountPoint);
}

Mount::~Mount()
{
    MemoryFree(mountPoint_);
}

// The base answers false, so a kind of mount that has no host path to give need not override this.
bool Mount::GetPhysicalPath(const char*, char*, size_t)
{
    return false;
}

bool Mount::AddExtraFiles(const char*, int, uint32_t, int)
{
    return false;
}

DirectoryMount::DirectoryMount(const char* mountPoint, const char* directory, bool privateData)
    : Mount(mountPoint), private_(privateData)
{
    directory_ = CopyText(directory ? directory : "");
    // Host paths use forward slashes, so a directory given as data\x becomes data/x. The change is
    // made on the owned copy, not on the caller's text.
    for (char* c = directory_; *c; ++c)
        if (*c == '\\')
            *c = '/';
    valid_ = true;
}

DirectoryMount::~DirectoryMount()
{
    MemoryFree(directory_);
}

bool DirectoryMount::JoinPath(const char* path, char* out, size_t outSize) const
{
    if (!out || outSize == 0)
        return false;
    const char* rest = path ? path : "";
    const bool needsSlash = rest[0] != '/';
    const size_t directoryLength = std::strlen(directory_);
    const size_t restLength = std::strlen(rest);
    const size_t total = directoryLength + (needsSlash ? 1 : 0) + restLength;
    // The total leaves out the terminator, so it must stay below outSize: data and a.bin make 4 +
    // 1 + 5 = 10 characters and need a buffer of at least 11. Nothing is written when they do not
    // fit.
    if (total >= outSize)
        return false;
    std::memcpy(out, directory_, directoryLength);
    size_t at = directoryLength;
    if (needsSlash)
        out[at++] = '/';
    std::memcpy(out + at, rest, restLength + 1);
    return true;
}

bool DirectoryMount::ResolveHostPath(const char* path, char* out, size_t outSize) const
{
    // Checked on the mount path alone, before the join, so the mount's own directory may itself
    // contain parent references.
    if (PathHasParentReference(path)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "DirectoryMount: %s%s leaves the mount and is refused", GetMountPoint(),
                             path);
        return false;
    }
    char joined[4096];
    if (!JoinPath(path, joined, sizeof(joined)))
        return false;
    return ResolveHostPathNoCase(joined, out, outSize);
}

bool DirectoryMount::GetPhysicalPath(const char* path, char* out, size_t outSize)
{
    return ResolveHostPath(path, out, outSize);
}

bool DirectoryMount::FileExists(const char* path)
{
    char host[4096];
    return ResolveHostPath(path, host, sizeof(host)) && HostFileExists(host);
}

InputStream* DirectoryMount::OpenInputStream(const char* path, uint32_t flags)
{
    char host[4096];
    if (!ResolveHostPath(path, host, sizeof(host)))
        return nullptr;
    return OpenHostInputStream(host, flags);
}

OutputStream* DirectoryMount::OpenOutputStream(const char* path, uint32_t flags)
{
    char host[4096];
    if (!ResolveHostPath(path, host, sizeof(host)))
        return nullptr;
    return OpenHostOutputStream(host, flags, private_ ? 0600 : 0644);
}

DirectoryListing* DirectoryMount::OpenListing(const char*, const char*)
{
    return nullptr;
}

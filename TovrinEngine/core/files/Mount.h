#pragma once
// A mount serves the paths below one mount-point name of the FileSystem. It
// receives the rest of a virtual path: the part after the mount-point name,
// beginning with its "/" (or empty).

#include "core/files/Stream.h"

#include <cstddef>
#include <cstdint>

// A directory listing handed out by a mount (see DirectoryIterator).
class DirectoryListing {
public:
    virtual ~DirectoryListing() = default;
    virtual bool IsOpen() const = 0;
    // The next entry's name, or null at the end.
    virtual const char* Next() = 0;
    virtual bool IsDirectory() const = 0;
};

class Mount {
public:
    // A null or empty mount point leaves the name null.
    explicit Mount(const char* mountPoint);
    virtual ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    virtual bool FileExists(const char* path) = 0;
    // A new stream owned by the caller, or null.
    virtual InputStream* OpenInputStream(const char* path, uint32_t flags) = 0;
    virtual OutputStream* OpenOutputStream(const char* path, uint32_t flags) = 0;
    virtual DirectoryListing* OpenListing(const char* path, const char* pattern) = 0;
    // The host path of path when the mount maps onto host files.
    virtual bool GetPhysicalPath(const char* path, char* out, size_t outSize);
    // Adds further container files to an existing mount; false for mounts
    // that are not containers.
    virtual bool AddExtraFiles(const char* containerPath, int slot, uint32_t hashMultiplier, int extraCount);

    const char* GetMountPoint() const { return mountPoint_ ? mountPoint_ : ""; }
    bool IsValid() const { return valid_; }

protected:
    char* mountPoint_ = nullptr;
    bool valid_ = false;
};

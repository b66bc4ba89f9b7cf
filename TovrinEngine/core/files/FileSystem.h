#pragma once
// The virtual file system: every file the engine and the game read or write
// is named by a virtual path and goes through here.
//
// A virtual path is either absolute ("/...": a host file) or begins with a
// mount-point name, matched without regard to case, that selects one mount;
// the mount resolves the rest. Directory mounts map onto host folders;
// container mounts serve read-only files out of packed containers
// (ContainerFile.h). Mounts are added during start-up ("locals" by the
// platform, then "project", the data folders, the textures last) and removed
// all at once by UnmountAll at shut-down.
//
// Paths are composed from (name, extension, directory) by BuildPath. Names
// with ".." components are refused everywhere, so nothing built from data or
// from the player's input reaches outside its mount; callers that pass such
// names also set FILEFLAG_MOUNTED_ONLY, which refuses host paths.
//
// Preheating: a loader that knows which file it will open next announces it
// (RequestPreheat); when the current container stream has queued its last
// read it calls Preheat, which opens the announced file so its first reads
// queue up right behind. The next OpenInputStream of that path (in any letter
// case) receives the preheated stream.
//
// Any thread may call every operation; one recursive lock serialises them,
// opening of streams included. Reading an opened stream happens outside the
// lock and belongs to the stream's owner.

#include "core/files/Mount.h"
#include "core/files/Stream.h"

#include <cstddef>
#include <cstdint>

enum FileOpenFlags : uint32_t {
    // The CRC-checked FWSF form (host files and directory mounts; containers
    // ignore it).
    FILEFLAG_CRC = 1,
    // The name comes from data or from the player: absolute host paths are
    // refused.
    FILEFLAG_MOUNTED_ONLY = 0x100,
};

constexpr size_t kMaxVirtualPath = 4096;

class FileSystem {
public:
    // --- mounts (start-up and shut-down) ------------------------------------------
    // False (logged "Mount point %s already mounted") when the name exists.
    // The mount point "project" holds the player's data and is created with
    // owner-only permissions.
    static bool MountDirectory(const char* mountPoint, const char* directory);
    // Mounts containerPath ("<root>/<name>.dat") and up to extraCount numbered
    // parts, or adds them to an existing container mount. The file-reader
    // thread (PhysicalFileReader) must be running.
    static bool MountContainer(const char* mountPoint, const char* containerPath, int slot, uint32_t hashMultiplier,
                               int extraCount);
    // The mount or null; valid until UnmountAll.
    static Mount* FindMount(const char* mountPoint);
    // Deletes the preheated stream and every mount.
    static void UnmountAll();
    static int GetMountCount();

    // --- paths ----------------------------------------------------------------------
    // Composes directory "/" name "." extension into out (kMaxVirtualPath
    // bytes): trailing ".", "/", "\\" of the directory and the name and leading
    // ones of the name (only "." and "./" while nothing precedes it) and of the
    // extension are dropped, backslashes become slashes. False, with an empty
    // out, when a part holds a ".." component or the result does not fit.
    static bool BuildPath(char* out, const char* name, const char* extension, const char* directory);
    // The host path for absolute paths and directory mounts; false otherwise.
    static bool GetPhysicalPath(const char* name, const char* extension, const char* directory, char* out,
                                size_t outSize);

    // --- files (any thread) -----------------------------------------------------------
    // A valid stream owned by the caller, or null.
    static InputStream* OpenInputStream(const char* name, const char* extension, const char* directory, uint32_t flags);
    // A valid stream owned by the caller, or null (containers are read-only).
    // The file is replaced when the stream is committed or deleted.
    static OutputStream* OpenOutputStream(const char* name, const char* extension, const char* directory,
                                          uint32_t flags);
    static bool FileExists(const char* name, const char* extension, const char* directory);
    // Deletes the host file; true when it was removed.
    static bool RemoveFile(const char* name, const char* extension, const char* directory);
    // Creates the host folder (0700 below the player's data, 0755 elsewhere);
    // true when it was created (an existing folder gives false).
    static bool CreateDirectory(const char* name, const char* directory);

    // --- preheating (any thread) --------------------------------------------------------
    // Records the file to open ahead; replaces an earlier request not yet carried out.
    static void RequestPreheat(const char* name, const char* extension, const char* directory, uint32_t flags);
    // Opens the requested file now (no request: nothing).
    static void Preheat();
    static bool HasPreheatedStream();
};

// Iterates the entries of a mounted folder. Neither mount kind supplies
// listings, so iterations over mounted paths are empty; host paths give none.
class DirectoryIterator {
public:
    DirectoryIterator(const char* path, const char* pattern);
    ~DirectoryIterator();
    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;

    bool IsOpen() const { return listing_ != nullptr; }
    // The next entry name, or null at the end.
    const char* Next();
    bool IsDirectory() const;

private:
    DirectoryListing* listing_ = nullptr;
};

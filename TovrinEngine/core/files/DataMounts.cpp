/*
 * Maps the data folders and the player's folder onto FileSystem mounts at start-up. One table of
 * names drives both modes: its index picks the mask bit, the mount name and, for containers, the
 * slot. Mounting the project folder first settles on a path, then creates missing folders from the
 * top down, and mounts the result once that has succeeded.
 */
#include "core/files/DataMounts.h"

#include "core/base/GameConsole.h"
#include "core/files/ContainerFile.h"
#include "core/files/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// The order must match the DataMount enum, whose values index this table.
const char* const kDataMountNames[DATAMOUNT_COUNT] = {
    "animations", "common",   "scenes",       "sounds",       "templates",   "voices",
    "videos",     "textures", "textures-pvr", "textures-ati", "textures-s3",
};

const char* GetDataContainerName(int mount)
{
    if (mount < 0 || mount > DATAMOUNT_TEXTURES)
        return nullptr;
    // Mounts 0 to 6 use their own name, while 7 takes that of entry 8.
    return mount == DATAMOUNT_TEXTURES ? kDataMountNames[DATAMOUNT_TEXTURES_PVR] : kDataMountNames[mount];
}

bool MountDataFolders(const char* root, uint32_t mask, bool useContainers)
{
    if (!root)
        root = "";
    bool allMounted = true;
    char path[4096];
    if (useContainers) {
        // The texture-format folders exist only as directories.
        mask &= ~((1u << DATAMOUNT_TEXTURES_PVR) | (1u << DATAMOUNT_TEXTURES_ATI) | (1u << DATAMOUNT_TEXTURES_S3));
        for (int mount = 0; mount <= DATAMOUNT_TEXTURES; ++mount) {
            // A mask of 0x82 has bits 1 and 7 set, so it mounts common and textures and skips the
            // rest.
            if (!(mask & (1u << mount)))
                continue;
            const char* container = GetDataContainerName(mount);
            std::snprintf(path, sizeof(path), "%s/%s.dat", root, container);
            // The slot is the index of the container's name in the table.
            const int slot = mount == DATAMOUNT_TEXTURES ? int(DATAMOUNT_TEXTURES_PVR) : mount;
            if (!FileSystem::MountContainer(kDataMountNames[mount], path, slot, kContainerHashMultiplier, 1))
                allMounted = false;
        }
        return allMounted;
    }
    for (int mount = 0; mount < DATAMOUNT_COUNT; ++mount) {
        if (!(mask & (1u << mount)))
            continue;
        std::snprintf(path, sizeof(path), "%s/%s", root, kDataMountNames[mount]);
        if (!FileSystem::MountDirectory(kDataMountNames[mount], path))
            allMounted = false;
    }
    return allMounted;
}

const char* GetDefaultDocumentsPath()
{
    // Built on the first call and kept in static storage, so the returned pointer stays good and
    // later changes to the environment have no effect.
    static char path[4096] = "";
    if (path[0])
        return path;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The XDG convention ignores relative values, so one without a leading slash falls through to
    // HOME.
    if (dataHome && dataHome[0] == '/') {
        std::snprintf(path, sizeof(path), "%s/Tessary", dataHome);
        return path;
    }
    const char* home = std::getenv("HOME");
    std::snprintf(path, sizeof(path), "%s/.local/share/Tessary", home && *home ? home : "/tmp");
    return path;
}

namespace {

// Creates every missing folder of path; the last one with the given mode,
// the ones above it readable like any user folder.
bool CreateFolders(const char* path, mode_t mode)
{
    char partial[4096];
    const size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof(partial))
        return false;
    std::memcpy(partial, path, length + 1);
    // Cuts the path at each slash and at its end and creates the prefix: for /a/b/c, /a and /a/b
    // get 0755 and /a/b/c gets mode. Starting at 1 keeps a leading slash from giving an empty
    // prefix.
    for (size_t i = 1; i <= length; ++i) {
        if (partial[i] != '/' && partial[i] != 0)
            continue;
        const char saved = partial[i];
        partial[i] = 0;
        // EEXIST counts as success, so folders already there are passed over and keep their
        // permissions.
        if (mkdir(partial, saved == 0 ? mode : 0755) != 0 && errno != EEXIST) {
            gConsole.PrintErrorf(CHANNEL_DATA, "MountProjectFolder: cannot create %s (%s)", partial,
                                 std::strerror(errno));
            return false;
        }
        partial[i] = saved;
    }
    return true;
}

}  // namespace

bool MountProjectFolder(const char* documentsPath)
{
    const char* path = documentsPath && *documentsPath ? documentsPath : GetDefaultDocumentsPath();
    if (!CreateFolders(path, 0700))
        return false;
    return FileSystem::MountDirectory("project", path);
}

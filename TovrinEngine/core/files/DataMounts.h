#pragma once
// The engine's mount points and the start-up helpers that mount them.
//
// Mount order at start-up: "locals" (the bundle folder; InitializePlatform),
// then the file-reader thread starts, "project" (the player's documents
// folder), the data folders except the textures, and the textures last.
// UnmountAll (ShutdownPlatform) removes everything.
//
// The eleven data mount names; a name's index is its bit in the mount mask
// and, for containers, the file-reader slot of its data files:
//
//   bit  name            directory mode       container mode
//   0    animations      root/animations      root/animations.dat
//   1    common          root/common          root/common.dat
//   2    scenes          root/scenes          root/scenes.dat
//   3    sounds          root/sounds          root/sounds.dat
//   4    templates       root/templates       root/templates.dat
//   5    voices          root/voices          root/voices.dat
//   6    videos          root/videos          root/videos.dat
//   7    textures        root/textures        root/textures-pvr.dat (slot 8)
//   8    textures-pvr    root/textures-pvr    not mounted
//   9    textures-ati    root/textures-ati    not mounted
//   10   textures-s3     root/textures-s3     not mounted
//
// Folder names are matched without regard to case in directory mode, so a
// cooked "Common" folder serves the mount "common".

#include <cstdint>

enum DataMount : int {
    DATAMOUNT_ANIMATIONS = 0,
    DATAMOUNT_COMMON = 1,
    DATAMOUNT_SCENES = 2,
    DATAMOUNT_SOUNDS = 3,
    DATAMOUNT_TEMPLATES = 4,
    DATAMOUNT_VOICES = 5,
    DATAMOUNT_VIDEOS = 6,
    DATAMOUNT_TEXTURES = 7,
    DATAMOUNT_TEXTURES_PVR = 8,
    DATAMOUNT_TEXTURES_ATI = 9,
    DATAMOUNT_TEXTURES_S3 = 10,
    DATAMOUNT_COUNT = 11,
};

constexpr uint32_t kDataMountMaskAll = (1u << DATAMOUNT_COUNT) - 1;
constexpr uint32_t kDataMountMaskTextures = 1u << DATAMOUNT_TEXTURES;

extern const char* const kDataMountNames[DATAMOUNT_COUNT];

// The container that serves a data mount in container mode ("textures-pvr"
// for the textures), or null for the texture-format mounts.
const char* GetDataContainerName(int mount);

// Mounts the data folders of the mask under root. Container mode mounts bits
// 0-7 as containers ("%s/%s.dat", one extra part allowed, hash multiplier
// 0x5BD1E995; the file-reader thread must be running); directory mode mounts
// every bit of the mask as "%s/%s". True when every mount succeeded; the
// others are still tried after a failure. Application thread, at start-up.
bool MountDataFolders(const char* root, uint32_t mask, bool useContainers);

// Mounts the player's documents folder as "project", creating it (owner-only
// permissions) when missing. A null path takes the default documents folder.
bool MountProjectFolder(const char* documentsPath);
// $XDG_DATA_HOME/Tessary, or $HOME/.local/share/Tessary.
const char* GetDefaultDocumentsPath();

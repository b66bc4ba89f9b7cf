// The saved game as it comes back from outside: the bytes of the cloud's
// copy (another device's), inflated by the cloud storage and chosen by
// SavedGame::Load against a good local save, and the same bytes read as a
// save's header (ParseSavedGameHeader).
//
// Oracles: an accepted header lies inside the bytes (the scene name at most
// 1023 bytes, the session's solid form and the blocks' start within the
// save); a save whose header does not read is never loaded: the local save
// is kept; whatever is loaded has a header that reads.

#include "common/FuzzSupport.h"

#include "game/savegame/SavedGame.h"

#include "core/base/Memory.h"
#include "core/cloud/CloudStorage.h"
#include "core/cloud/MemoryKeyValueStore.h"
#include "core/config/GameConfig.h"
#include "core/files/FileSystem.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t kVersion = 0x5A5A1234u;

MemoryKeyValueStore gStore;
GameConfig gSettings;
std::string gLocal;

// A level-start save of the fixed version: scene "Local", an empty session.
std::string LocalSave()
{
    std::string bytes(4 * 3 + 5 + 4, '\0');
    const uint32_t words[3] = {kVersion, SAVEDGAME_LEVEL_START, 5};
    std::memcpy(&bytes[0], words, sizeof(words));
    std::memcpy(&bytes[12], "Local", 5);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    char folder[] = "/tmp/fuzz_saved_game_XXXXXX";
    if (!mkdtemp(folder) || !FileSystem::MountDirectory("project", folder))
        std::abort();
    SetCloudKeyValueStore(&gStore);
    SetCloudSettings(&gSettings);
    gLocal = LocalSave();
    // The local save with stamp 1; the cloud's copy (the input) claims a newer stamp.
    gSettings.SetCloudEnabled(false);
    SavedGame local(kVersion);
    if (!local.Store(gLocal.data(), uint32_t(gLocal.size())))
        std::abort();
    gSettings.SetCloudEnabled(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SavedGameHeader header;
    if (ParseSavedGameHeader(data, uint32_t(size), kVersion, header, nullptr)) {
        FUZZ_CHECK(size >= 8 && header.mode <= SAVEDGAME_CHECKPOINT);
        FUZZ_CHECK(header.blocksOffset <= size);
        if (header.mode != SAVEDGAME_NONE) {
            FUZZ_CHECK(std::strlen(header.scene.c_str() ? header.scene.c_str() : "") <= 1023);
            FUZZ_CHECK(header.sessionOffset + header.sessionBytes == header.blocksOffset);
        }
    }

    const uint64_t newer = 7;
    gStore.values.clear();
    gStore.values["SavedGame"].assign(reinterpret_cast<const char*>(data), size);
    gStore.values["SavedGameStamp"].assign(reinterpret_cast<const char*>(&newer), sizeof(newer));
    SavedGame saved(kVersion);
    const SavedGameSource source = saved.Load();
    FUZZ_CHECK(source != SAVEDGAME_FROM_NOTHING);
    SavedGameHeader loaded;
    FUZZ_CHECK(saved.ReadHeader(loaded));
    if (source == SAVEDGAME_FROM_LOCAL)
        FUZZ_CHECK(std::string(reinterpret_cast<const char*>(saved.GetBuffer().Data()), saved.GetBuffer().Count()) ==
                   gLocal);
    return 0;
}

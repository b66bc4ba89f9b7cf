/*
 * Creates, fills and destroys the rule data that the battle code reads through global pointers.
 * InitGameData makes the objects first, then runs one loader per file, and last derives the damage
 * table and the shadow parameters from what was loaded. The loaders share one piece of state,
 * gMissingGameData: a required file that fails leaves its path there, while an optional one only
 * logs a warning. ReleaseGameData undoes the creation and puts the marker back. LoadEndlessConfig
 * stands apart, since it swaps the endless configuration for each scene and never touches the
 * marker.
 */
#include "game/gameplay/GameData.h"

#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/Endless1Config.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "sound/SoundEntriesContainer.h"

#include <cstdio>

Endless1Config* gEndless1Config = nullptr;
UnitsConfig* gUnitsConfig = nullptr;
TowersConfig* gTowersConfig = nullptr;
DamageConfig* gDamageConfig = nullptr;
LevelsList* gLevelsList = nullptr;
GameSession* gGameSession = nullptr;
UnitFactory* gUnitFactory = nullptr;
SpeechConfig* gSpeechConfig = nullptr;
SpeechPlayer* gSpeechPlayer = nullptr;

// Indexed directly by unit kind and tower type. They are plain globals outside the singletons, so
// ReleaseGameData leaves their contents alone.
EntityShadowParams gUnitShadowParams[UNIT_KIND_COUNT];
EntityShadowParams gTowerShadowParams[TOWER_TYPE_COUNT];
EntityShadowParams gTransporterShadowParams;
EntityShadowParams gBossShadowParams;

namespace {

constexpr const char* kNotLoaded = "the game data";

// Starts non-null, so a query made before the first InitGameData already reports that the data is
// not ready.
const char* gMissingGameData = kNotLoaded;

// Leaves an existing object in place, which is what lets a second InitGameData reload files
// without invalidating pointers held elsewhere.
template <class T>
void CreateIfMissing(T*& singleton)
{
    if (!singleton)
        singleton = new T();
}

// The pointer is nulled only after the delete, so a destructor that looks at its own global still
// finds the dying object there. A null pointer is accepted, so releasing twice does no harm.
template <class T>
void Destroy(T*& singleton)
{
    delete singleton;
    singleton = nullptr;
}

// A required file that cannot be used keeps every level from starting.
void RefuseLevels(const char* path, const char* problem)
{
    // Every problem is logged, but only the first path is kept: if the units and the towers both
    // fail, the units path is reported. The pointer itself is stored, not a copy, so the path must
    // outlive the call, as the constants passed here do.
    gConsole.PrintErrorf(CHANNEL_ENGINE, "InitGameData: %s %s; no level can start", path, problem);
    if (!gMissingGameData)
        gMissingGameData = path;
}

bool Load(RTTIPropertiesBase& object, const char* path)
{
    return object.LoadFromFile(path, nullptr, nullptr, 0);
}

// The engine's sound entries: emptied, then filled from the table.
void LoadSoundTable()
{
    gSoundEntriesContainer.RemoveAllSoundEntries();
    if (!gSoundEntriesContainer.LoadTable()) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "InitGameData: %s is missing or unreadable; no sound entry plays",
                               SoundEntriesContainer::kTableFile);
        return;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "InitGameData: %s loaded (%d sound entries)",
                    SoundEntriesContainer::kTableFile, gSoundEntriesContainer.GetEntryCount());
}

void LoadUnitsConfig()
{
    if (!Load(*gUnitsConfig, kUnitsConfigPath))
        return RefuseLevels(kUnitsConfigPath, "is missing or unreadable");
    // A file that loads but holds no entries is refused just like a missing one, because levels
    // need the entries themselves.
    if (gUnitsConfig->GetEntries().Count() == 0)
        return RefuseLevels(kUnitsConfigPath, "holds no unit entries");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "InitGameData: %s loaded (%d unit entries, %d abilities)",
                    kUnitsConfigPath, gUnitsConfig->GetEntries().Count(), gUnitsConfig->GetAbilityEntryCount());
}

void LoadTowersConfig()
{
    if (!Load(*gTowersConfig, kTowersConfigPath))
        return RefuseLevels(kTowersConfigPath, "is missing or unreadable");
    if (gTowersConfig->GetEntries().Count() == 0)
        return RefuseLevels(kTowersConfigPath, "holds no tower entries");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "InitGameData: %s loaded (%d tower entries)", kTowersConfigPath,
                    gTowersConfig->GetEntries().Count());
}

void LoadDamageConfig()
{
    if (!Load(*gDamageConfig, kDamageConfigPath))
        return RefuseLevels(kDamageConfigPath, "is missing or unreadable");
    // Both halves are required: 12 tower rows with 0 unit rows still refuse the levels. Combo
    // levels are only counted for the log and may be 0.
    if (gDamageConfig->GetTowerRows().Count() == 0 || gDamageConfig->GetUnitRows().Count() == 0)
        return RefuseLevels(kDamageConfigPath, "holds no damage rows");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                    "InitGameData: %s loaded (%d tower rows, %d unit rows, %d combo levels)", kDamageConfigPath,
                    gDamageConfig->GetTowerRows().Count(), gDamageConfig->GetUnitRows().Count(),
                    gDamageConfig->GetComboLevels().Count());
}

void LoadLevelsList()
{
    const char* path = GetLevelListBinName(true);
    // The name comes from a function and can be empty, so it is tested before any file access.
    // This and the failed load below only warn, without RefuseLevels, so levels can still start.
    if (!path[0]) {
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "InitGameData: the level list's name is not set; the level list is empty");
        return;
    }
    if (!Load(*gLevelsList, path)) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "InitGameData: %s is missing or unreadable; the level list is empty",
                               path);
        return;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "InitGameData: %s loaded (%u level chains, %d endless levels)", path,
                    gLevelsList->GetChainCount(), gLevelsList->GetEndlessLevels().Count());
}

void LoadSpeechConfig()
{
    // Speech is optional as well: the failure leaves gMissingGameData untouched.
    if (!Load(*gSpeechConfig, kSpeechConfigPath)) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "InitGameData: %s is missing or unreadable; the squad says nothing",
                               kSpeechConfigPath);
        return;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "InitGameData: %s loaded (%d lines, %d voice definitions)",
                    kSpeechConfigPath, gSpeechConfig->GetSpeeches().Count(), gSpeechConfig->GetDefinitions().Count());
}

// Unit kinds take flag 1, tower types flag 0; kinds without an entry of
// their own are skipped.
void FillShadowParams()
{
    // HasEntry is asked before GetEntryParams, so the parameters of a kind without an entry are
    // never used to fill its slot.
    for (int kind = 0; kind < UNIT_KIND_COUNT; ++kind)
        if (gUnitsConfig->HasEntry(kind))
            gUnitsConfig->GetEntryParams(kind)->shadow.FillShadowParams(gUnitShadowParams[kind], 1);
    for (int type = 0; type < TOWER_TYPE_COUNT; ++type)
        if (gTowersConfig->HasEntry(type))
            gTowersConfig->GetEntryParams(type)->shadow.FillShadowParams(gTowerShadowParams[type], 0);
    // The transporter and the boss have one record each outside the entry lists, so no HasEntry
    // test applies to them.
    gUnitsConfig->GetTransporterParams().shadow.FillShadowParams(gTransporterShadowParams, 1);
    gUnitsConfig->GetBossParams().shadow.FillShadowParams(gBossShadowParams, 0);
}

}  // namespace

void InitGameData()
{
    CreateIfMissing(gEndless1Config);
    CreateIfMissing(gUnitsConfig);
    CreateIfMissing(gTowersConfig);
    CreateIfMissing(gDamageConfig);
    CreateIfMissing(gLevelsList);
    CreateIfMissing(gGameSession);
    CreateIfMissing(gUnitFactory);
    CreateIfMissing(gSpeechConfig);
    CreateIfMissing(gSpeechPlayer);

    // Has to be cleared before the loaders run: RefuseLevels records a path only while this is
    // null, so a leftover value would hide the new result.
    gMissingGameData = nullptr;
    LoadSoundTable();
    LoadUnitsConfig();
    LoadTowersConfig();
    LoadDamageConfig();
    LoadLevelsList();
    LoadSpeechConfig();
    // Needs the units, towers and damage files read first, since it combines all three. It also
    // runs when one of them was refused, so it has to cope with empty configurations.
    gDamageConfig->BuildDamageTable(*gUnitsConfig, *gTowersConfig);
    // From here on sound entries play.
    gSoundEntriesContainer.EnableSoundsPlay(true);
    FillShadowParams();
}

void ReleaseGameData()
{
    Destroy(gUnitFactory);
    Destroy(gUnitsConfig);
    Destroy(gTowersConfig);
    Destroy(gDamageConfig);
    Destroy(gEndless1Config);
    Destroy(gLevelsList);
    // The unit, tower and damage pointers are already null here, so code that runs during the
    // session's teardown must not count on them.
    Destroy(gGameSession);
    Destroy(gSpeechConfig);
    Destroy(gSpeechPlayer);
    // Back to the starting value, so a query after the release no longer reports the data as
    // loaded.
    gMissingGameData = kNotLoaded;
}

const char* GetMissingGameData()
{
    return gMissingGameData;
}

bool LoadEndlessConfig(const char* sceneName)
{
    // This failure and the length check below return before the delete, so the previous endless
    // configuration stays in use.
    if (!sceneName || !sceneName[0]) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "LoadEndlessConfig: no scene name");
        return false;
    }
    char path[512];
    const int length = std::snprintf(path, sizeof(path), kEndlessConfigPathFormat, sceneName);
    // snprintf returns the length the full text would have had, so a result equal to the buffer
    // size already means a cut path: 511 characters fit with the terminator, 512 do not. A
    // negative result is a formatting error.
    if (length < 0 || size_t(length) >= sizeof(path)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "LoadEndlessConfig: scene name %.64s... is too long", sceneName);
        return false;
    }
    // The old object is deleted rather than reloaded, so waves of the previous scene cannot mix
    // with the new ones. Pointers or references into the old configuration are dead from here on,
    // even if the load then fails.
    delete gEndless1Config;
    gEndless1Config = new Endless1Config();
    if (!gEndless1Config->LoadFromFile(path, nullptr, nullptr, 0)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "LoadEndlessConfig: %s is missing or damaged", path);
        return false;
    }
    if (gEndless1Config->GetWaves().Count() == 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "LoadEndlessConfig: %s holds no waves", path);
        return false;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "LoadEndlessConfig: %s loaded (%d waves, %d spawn chain nodes)",
                    path, gEndless1Config->GetWaves().Count(), gEndless1Config->GetSpawnQue().que.Count());
    return true;
}

#pragma once
// LevelsList: every playable level - the campaign and challenge levels in
// chains, and the endless arenas - with its scene, brief, unlock conditions
// and medal thresholds. Loaded by the game data (GameData.h) from the
// level list file (DataFileNames.h: "common/SinglePlayerLevelsList.bin") and
// kept for the life of the game. Besides the data it counts how often the
// player failed each level in this run, which offers help sequences.
//
// File form: u32 payload size, then "LevelChains" (LevelChain list, each
// "Levels": LevelInfo list), "World size" (vector), "EndlessLevels"
// (LevelInfo list). LevelInfo: "Scene", "Area", "Flag", "Brief_Path",
// "Mission_Name" (names), "LevelNumber" (u32), "Distinctions"
// (DistinctionConfig), "iPhoneModeToUnlock", "iPadModeToUnlock",
// "UnitToUnlock" (u32), "PermanentlyBlocked" (bool).
//
// Application thread.

#include "game/gameplay/DistinctionConfig.h"

#include "core/containers/DynArray.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"

#include <cstdint>

struct LevelInfo {
    static constexpr uint32_t kNoUnitToUnlock = 8;  // one past the last unit kind

    NameString scene;
    NameString area;
    NameString flag;
    NameString briefPath;
    NameString missionName;
    uint32_t levelNumber = 0;  // within its chain, from 1
    DistinctionConfig distinctions;
    uint32_t iPhoneModeToUnlock = 0;
    uint32_t iPadModeToUnlock = 0;
    uint32_t unitToUnlock = kNoUnitToUnlock;
    bool permanentlyBlocked = false;
    uint32_t failureCount = 0;  // this run only; not stored

    TOVRIN_REFLECTED_RECORD(LevelInfo)
};

struct LevelChain {
    DynArray<LevelInfo> levels;

    TOVRIN_REFLECTED_RECORD(LevelChain)
};

class LevelsList : public RTTIPropertiesBase {
public:
    static constexpr uint32_t kMaxChains = 4;
    static constexpr uint32_t kHelpChain = 1;

    LevelsList() = default;

    TOVRIN_REFLECTED_CLASS(LevelsList)

    // --- lookups -------------------------------------------------------------------------------
    // A chain index above 3 counts as 0; an index past the list gives an
    // empty chain. Never an error.
    const LevelChain& GetChain(uint32_t chain) const;
    uint32_t GetChainCount() const { return uint32_t(levelChains_.Count()); }
    uint32_t GetLevelCount(uint32_t chain) const { return uint32_t(GetChain(chain).levels.Count()); }
    // The level at position levelNumber - 1 of the chain; null past its end.
    const LevelInfo* GetLevelAt(uint32_t chain, uint32_t levelNumber) const;
    // The first level of the chain whose "LevelNumber" is levelNumber; null when none.
    const LevelInfo* FindLevel(uint32_t chain, uint32_t levelNumber) const;
    // Endless arena number n (from 1); null past the list.
    const LevelInfo* GetEndlessLevel(uint32_t number) const;
    const DynArray<LevelInfo>& GetEndlessLevels() const { return endlessLevels_; }
    const Vector& GetWorldSize() const { return worldSize_; }

    // --- failures ------------------------------------------------------------------------------
    // Counts one failure of a level, once per play: nothing while the
    // level-failure flag is set; a warning for a chain or level number that
    // does not exist.
    void AddLevelFailure(uint32_t chain, uint32_t levelNumber);
    // Cleared when a mission starts and when a checkpoint is restored.
    static void ClearLevelFailureFlag();
    static bool IsLevelFailureCounted();
    // The help sequence a level of the help chain earns by its failures:
    // "Help2" above 5, "Help1" above 2, else null.
    const char* GetHelpSequence(uint32_t levelNumber) const;

private:
    DynArray<LevelChain> levelChains_;
    Vector worldSize_ = Vector(2048.0f, 2048.0f, 0.0f, 0.0f);
    DynArray<LevelInfo> endlessLevels_;
};

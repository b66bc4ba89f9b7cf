#pragma once
// PCMacGamerProfile: the gamer profile the scripts of the desktop game
// drive. Three sections, each a file pair of GamerProfile under the
// profile's folder, with no cloud mirror:
//
//   section    record                           magic
//   progress   PCMacGamerProfileProgressData    0xE153DEEB
//   results    PCMacGamerProfileResultsData     0x7FABC432   (the iOS profile's results record)
//   stats      PCMacGamerProfileStatsData       0xAE1744BF   (the iOS profile's stats record)
//
// Progress: "LastUnlockedMissionNumericalId", "LastFinishedMissionNumericalId"
// and "LastPresentedMissionNumericalId" (16-byte blocks, one u32 per level
// chain 0-3; defaults 1,0,0,0 / 0,0,0,0 / 1,0,0,0), "UnlockedEndlessModesIds"
// and "Flags" (names).
//
// The operations are those the script class offers; every one answers 0 or
// false and changes nothing while the profile is not logged in. A chain
// index outside 0-3 reads 0 and is refused by the setters (false, nothing
// set). The profile tells its listener "OnInit" once it is logged in and
// "OnDataRetrieved" once all three sections were loaded (again after a
// Reset and a new Retrieve). Application thread; the files are written on
// the resource manager's thread.

#include "game/profile/iPhoneGamerProfile.h"

#include "core/profiles/GamerProfile.h"

#include <cstdint>
#include <functional>

class PCMacGamerProfileProgressData : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(PCMacGamerProfileProgressData)
    void Reset();

    struct ChainWords {
        uint32_t word[4];
    };
    ChainWords lastUnlocked{{1, 0, 0, 0}};
    ChainWords lastFinished{{0, 0, 0, 0}};
    ChainWords lastPresented{{1, 0, 0, 0}};
    DynArray<NameString> unlockedEndlessModesIds;
    DynArray<NameString> flags;
};

class PCMacGamerProfileResultsData : public VKTGamerProfileResultsData {
public:
    TOVRIN_REFLECTED_CLASS(PCMacGamerProfileResultsData)
};

class PCMacGamerProfileStatsData : public VKTGamerProfileStatsData {
public:
    TOVRIN_REFLECTED_CLASS(PCMacGamerProfileStatsData)
};

class PCMacGamerProfile : public GamerProfile {
public:
    enum ChainArray { LAST_UNLOCKED, LAST_FINISHED, LAST_PRESENTED };

    PCMacGamerProfile() = default;
    // Waits until every queued store is written.
    ~PCMacGamerProfile() override;
    const char* GetClassName() const { return "PCMacGamerProfile"; }
    // The script events ("OnInit", "OnDataRetrieved") go to the listener.
    void SetEventListener(std::function<void(const char* event)> listener) { listener_ = std::move(listener); }
    // The base's log-in, then "OnInit" when it succeeded.
    bool LogIn(const char* name);

    // --- progress ------------------------------------------------------------------------------
    uint32_t GetChainWord(ChainArray array, uint32_t index) const;
    // False, nothing set, for an index outside 0-3.
    bool SetChainWord(ChainArray array, uint32_t value, uint32_t index);
    bool IsEndlessModeUnlocked(const char* id) const;
    bool UnlockEndlessMode(const char* id);
    bool RaiseProgressFlag(const char* flag);
    bool CheckProgressFlag(const char* flag) const;
    bool ClearProgressFlag(const char*) const { return false; }

    // --- results -------------------------------------------------------------------------------
    uint32_t GetMissionScore(const char* levelId) const;
    bool StoreMissionScore(const char* levelId, uint32_t score);
    uint32_t GetTotalScoreForAllMissions() const;
    uint32_t GetMissionDistinctionLevel(const char* levelId, const char* medal) const;
    bool StoreMissionDistinctionLevel(const char* levelId, const char* medal, uint32_t level);
    bool CheckMissionFlag(const char* levelId, const char* flag) const;
    bool RaiseMissionFlag(const char* levelId, const char* flag);

    // --- stats and achievements -----------------------------------------------------------------
    uint32_t GetUnsignedStatValue(const char* name) const;
    float GetFloatStatValue(const char* name) const;
    bool UpdateUnsignedStatValue(const char* name, uint32_t value);
    bool UpdateFloatStatValue(const char* name, float value);
    bool IsAchievementUnlocked(const char* name) const;
    // Stores the stats section at once when it was not unlocked before.
    bool UnlockAchievement(const char* name);
    bool DebugLockAchievement(const char* name);
    bool IsAwardUnlocked(const char*) const { return false; }
    bool UnlockAward(const char*) { return false; }

    // --- sections ---------------------------------------------------------------------------------
    void DebugResetProgress();
    void DebugResetResults();
    void DebugResetStats();
    bool StoreProgress();
    bool StoreResults();
    bool StoreStats();
    void Reset();

protected:
    void Setup() override { Reset(); }
    void Retrieve() override;

private:
    bool Store(const char* fileName, uint32_t magic, RTTIPropertiesBase& record, uint32_t* stamp);
    bool Load(const char* fileName, uint32_t magic, RTTIPropertiesBase& record, uint32_t* stamp);
    VKTGamerProfileStatEntry* FindStat(const char* name, bool create);
    VKTGamerProfileAchievementEntry* FindAchievement(const char* name, bool create);
    void Send(const char* event);

    PCMacGamerProfileProgressData progress_;
    PCMacGamerProfileResultsData results_;
    PCMacGamerProfileStatsData stats_;
    bool progressLoaded_ = false;
    bool resultsLoaded_ = false;
    bool statsLoaded_ = false;
    bool retrievedSent_ = false;
    std::function<void(const char*)> listener_;
};

#pragma once
// iPhoneGamerProfile: what the player has achieved across runs, kept in the
// player's documents ("project" mount) under the profile's folder
// ("iPhoneDefUser/" for the one profile the game logs in). Three sections,
// each stored on its own as a file pair of GamerProfile (core/profiles):
//
//   section     file         record                                   A (magic)
//   progress    "progress"   iPhoneTessaryGamerProfileProgressData    0xFD1492A8
//   results     "results"    VKTGamerProfileResultsData               0x99FCD32A
//   stats       "stats"      VKTGamerProfileStatsData                 0xC71DB7A4
//   achievements "achievements" TessaryAchievementsManager           0x123ACD45
//
// The file's B value is the record class's layout signature, so a file of
// another layout is ignored (and replaced by the next store); the payload is
// the record's properties (SerializeToBuffer, flags 0). A copy whose record
// does not read is set aside ("<file>.damaged", logged) and the other copy is
// read; a section that reads nothing takes its defaults.
//
// Progress: "LastUnlockedMissionNumericalId" and
// "LastPresentedMissionNumericalId" hold one byte per level chain 0-3 (the
// default 1 opens level 1 of chain 0), "UnlockedEndlessModesIds" (kept,
// unused) and "Flags" (progress flags by name, "FirstLaunch"). Results: one
// entry per level id ("M%02u", "C%02u_M%02u" or an arena's id) with the
// best "Score", its medals ("Ruthlessness", "Efficiency") and mission flags
// ("MissionDone_Casual", "_Normal", "_Hard", "_Trial"). Stats: named
// unsigned counters (and achievement entries of the scriptable profile).
//
// Two games on one documents folder: a store that finds a section another
// process stored since (GamerProfile) keeps what both reached - per chain
// the higher level, per level the best score and medals and every flag, per
// counter the larger value, every achievement and progress flag.
//
// The cloud: with the cloud key-value store on, each section is mirrored
// under its name (the record's layout signature, then its solid form with
// the checked header). A load and a store first merge the cloud's copy in
// by the same rules as two processes' stores (a copy equal to ours changes
// nothing and is not uploaded; one that fails its checks adds nothing),
// then upload the merged record; a load that merged a copy in stores it
// (a load with no cloud copy writes nothing here).
//
// Every query answers 0 or false and every setter changes nothing while the
// profile is not initialised (logged in); chains above 3 are refused.
// Application thread; the stores are written on the resource manager's
// thread (GamerProfile).

#include "game/profile/TessaryAchievements.h"

#include "core/containers/DynArray.h"
#include "core/profiles/GamerProfile.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"

#include <cstdint>

class LevelsList;

class iPhoneTessaryGamerProfileProgressData : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(iPhoneTessaryGamerProfileProgressData)
    void Reset();

    uint32_t lastUnlockedMissionIds = 1;
    uint32_t lastPresentedMissionIds = 1;
    DynArray<NameString> unlockedEndlessModesIds;
    DynArray<NameString> flags;
};

struct VKTGamerProfileMissionMedalEntry {
    NameString type;
    uint8_t level = 0;
    TOVRIN_REFLECTED_RECORD(VKTGamerProfileMissionMedalEntry)
};

struct VKTGamerProfileMissionEntry {
    VKTGamerProfileMissionEntry() = default;
    ~VKTGamerProfileMissionEntry();
    VKTGamerProfileMissionEntry(const VKTGamerProfileMissionEntry&) = delete;
    VKTGamerProfileMissionEntry& operator=(const VKTGamerProfileMissionEntry&) = delete;

    NameString id;
    uint32_t score = 0;
    DynArray<VKTGamerProfileMissionMedalEntry*> distinctions;
    DynArray<NameString> flags;
    TOVRIN_REFLECTED_RECORD(VKTGamerProfileMissionEntry)
};

class VKTGamerProfileResultsData : public RTTIPropertiesBase {
public:
    VKTGamerProfileResultsData() = default;
    ~VKTGamerProfileResultsData() override { Reset(); }
    VKTGamerProfileResultsData(const VKTGamerProfileResultsData&) = delete;
    VKTGamerProfileResultsData& operator=(const VKTGamerProfileResultsData&) = delete;
    TOVRIN_REFLECTED_CLASS(VKTGamerProfileResultsData)
    void Reset();
    // The entry of the level id, or null (created when asked to).
    VKTGamerProfileMissionEntry* Find(const NameString& id, bool create);
    const VKTGamerProfileMissionEntry* Find(const NameString& id) const;

    DynArray<VKTGamerProfileMissionEntry*> missions;
};

struct VKTGamerProfileStatEntry {
    NameString name;
    uint32_t value = 0;
    TOVRIN_REFLECTED_RECORD(VKTGamerProfileStatEntry)
};

struct VKTGamerProfileAchievementEntry {
    NameString name;
    bool unlocked = false;
    TOVRIN_REFLECTED_RECORD(VKTGamerProfileAchievementEntry)
};

class VKTGamerProfileStatsData : public RTTIPropertiesBase {
public:
    VKTGamerProfileStatsData() = default;
    ~VKTGamerProfileStatsData() override { Reset(); }
    VKTGamerProfileStatsData(const VKTGamerProfileStatsData&) = delete;
    VKTGamerProfileStatsData& operator=(const VKTGamerProfileStatsData&) = delete;
    TOVRIN_REFLECTED_CLASS(VKTGamerProfileStatsData)
    void Reset();

    DynArray<VKTGamerProfileStatEntry*> stats;
    DynArray<VKTGamerProfileAchievementEntry*> achievements;
};

class iPhoneGamerProfile : public GamerProfile {
public:
    static constexpr const char* kDefaultName = "iPhoneDefUser";
    static constexpr uint32_t kChainCount = 4;
    // GetLastUnlockedLevel's answer for a chain with nothing open.
    static constexpr uint32_t kNoLevel = 0xFFFFFFFFu;

    // levels: the level list chain 1's unlocks are counted in (null: none).
    explicit iPhoneGamerProfile(const LevelsList* levels = nullptr);
    // Waits until every queued store is written.
    ~iPhoneGamerProfile() override;

    // --- sections (application thread) --------------------------------------------------
    // Every section to its defaults (nothing stored).
    void Reset();
    // Queued for writing; false when not initialised or nothing could be queued.
    bool StoreProgress();
    bool StoreResults();
    bool StoreStats();
    bool StoreAchievements();
    // Every section merged with its cloud copy and the result uploaded;
    // nothing stored here (the game does it on activation and when the
    // cloud reports a change).
    void MergeFromCloud();

    // --- progress ------------------------------------------------------------------------
    // The chain's byte of the unlocked ids; chain 1 opens one level for every
    // two finished campaign levels (kNoLevel below three).
    uint32_t GetLastUnlockedLevel(uint32_t chain) const;
    bool SetLastUnlockedLevel(uint32_t level, uint32_t chain);
    uint32_t GetLastPresentedLevel(uint32_t chain) const;
    bool SetLastPresentedLevel(uint32_t level, uint32_t chain);
    // False (nothing changes) when the flag is present.
    bool RaiseProgressFlag(const char* flag);
    bool CheckProgressFlag(const char* flag) const;

    // --- results -------------------------------------------------------------------------
    uint32_t GetMissionScore(const char* levelId) const;
    // Sets the score as it is (the caller keeps the best).
    bool StoreMissionScore(const char* levelId, uint32_t score);
    // Campaign ids ("M...") or the other chains' ("C...").
    uint32_t GetTotalScore(bool campaign) const;
    uint32_t GetMissionDistinctionLevel(const char* levelId, const char* medal) const;
    bool StoreMissionDistinctionLevel(const char* levelId, const char* medal, uint32_t level);
    bool CheckMissionFlag(const char* levelId, const char* flag) const;
    bool RaiseMissionFlag(const char* levelId, const char* flag);

    // --- stats ---------------------------------------------------------------------------
    uint32_t GetUnsignedStatValue(const char* name) const;
    bool UpdateUnsignedStatValue(const char* name, uint32_t value);
    // Logs "Unlocking achievement: %s" (the achievements themselves are kept elsewhere).
    bool UnlockAchievement(const char* name);

    const iPhoneTessaryGamerProfileProgressData& GetProgress() const { return progress_; }
    const VKTGamerProfileResultsData& GetResults() const { return results_; }
    const VKTGamerProfileStatsData& GetStats() const { return stats_; }
    // The 35 achievements (TessaryAchievements.h), stored as the
    // "achievements" section whenever they change.
    TessaryAchievementsManager& GetAchievements() { return achievements_; }

protected:
    // Log-in: the defaults, then every section read back.
    void Setup() override { Reset(); }
    void Retrieve() override;
    // Resource manager's thread: the section's stored payload and the one
    // being stored, read into records of their own and merged as above.
    void* MergeStoredPayload(const char* fileName, const void* stored, uint32_t storedLength, const void* data,
                             uint32_t length, uint32_t* mergedLength) override;

private:
    struct Section {
        const char* fileName;
        uint32_t magic;
        RTTIPropertiesBase* record;
        uint32_t* stamp;
        // Folds the cloud's copy (the solid form with its checked header)
        // into the record; false when it equals the record.
        bool (*mergeCloud)(RTTIPropertiesBase& record, const void* bytes, uint32_t size);
    };
    Section ProgressSection();
    Section ResultsSection();
    Section StatsSection();
    Section AchievementsSection();
    // The newer copy, or the older when the newer's record does not read
    // (that copy is set aside as damaged); false when neither reads.
    bool Load(const Section& section);
    void ResetRecord(RTTIPropertiesBase* record);
    // Merged with the cloud's copy first (MergeWithCloud), then queued.
    bool Store(const Section& section);
    bool StoreLocally(const Section& section);
    // With the cloud on: the cloud's copy of the section merged in (as two
    // processes' stores are) and the merged record uploaded under the
    // section's name (also when the cloud had none). True only when a cloud
    // copy other than ours was merged in (the caller then stores it here).
    bool MergeWithCloud(const Section& section);

    const LevelsList* levels_;
    iPhoneTessaryGamerProfileProgressData progress_;
    VKTGamerProfileResultsData results_;
    VKTGamerProfileStatsData stats_;
    TessaryAchievementsManager achievements_;
};

/*
 * Writes the outcome of a finished mission into the player's profile, opens the following level
 * and advances counted achievements. Scores, medals and completion flags are compared with what
 * the profile holds, and improvements are gathered in a record for the caller. New best scores and
 * partial achievement progress also go to the game services. The functions refuse a null or
 * uninitialized profile, and those dealing with levels also need a running game session.
 */
#include "game/profile/MissionResults.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/mission/SinglePlayerMission.h"
#include "game/online/GameCenterBridge.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "core/base/GameConsole.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Borrowed, not owned: replacing it deletes nothing, and the getter dereferences it, so it has to
// be cleared or replaced before the profile is destroyed.
iPhoneGamerProfile* gCurrentProfile = nullptr;

// Indexed by the session's difficulty, so the order of the entries matters.
constexpr const char* kDifficultyFlags[] = {"MissionDone_Casual", "MissionDone_Normal", "MissionDone_Hard"};
constexpr const char* kTrialFlag = "MissionDone_Trial";

// A new best goes to the level's leaderboard and the chain's total to the
// chain's total leaderboard.
void ReportBestScore(const iPhoneGamerProfile& profile, uint32_t score)
{
    // Needs a live session, which the caller has checked. The caller also stores the new score
    // first, so the total is asked for only afterwards.
    const uint32_t chain = gGameSession->GetCurrentLevelChain();
    char leaderboard[64];
    SinglePlayerMission::FormatLeaderboardId(chain, gGameSession->GetCurrentLevelNumber(), leaderboard,
                                             sizeof(leaderboard));
    gGameCenterBridge.ReportScore(int64_t(score), leaderboard);
    gGameCenterBridge.ReportScore(int64_t(profile.GetTotalScore(chain == 0)),
                                  SinglePlayerMission::GetTotalLeaderboardId(chain));
}

}  // namespace

iPhoneGamerProfile* GetCurrentProfile()
{
    return gCurrentProfile && gCurrentProfile->IsInitialized() ? gCurrentProfile : nullptr;
}

void SetCurrentProfile(iPhoneGamerProfile* profile)
{
    gCurrentProfile = profile;
}

// Returns the record with its defaults when there is no usable profile, session or level id;
// recorded tells the caller that these checks were passed.
MissionResultsRecord StoreMissionResults(iPhoneGamerProfile* profile, bool won, uint32_t score)
{
    MissionResultsRecord record;
    char levelId[64];
    if (!profile || !profile->IsInitialized() || !gGameSession)
        return record;
    gGameSession->GetLevelId(levelId, sizeof(levelId));
    if (!levelId[0])
        return record;
    record.recorded = true;
    const bool trial = gGameSession->GetTrialMode() != 0;
    bool changed = false;
    // Applies to lost and trial games too. The comparison is strict, so repeating a stored 900 is
    // no new best and reports nothing.
    if (profile->GetMissionScore(levelId) < score) {
        profile->StoreMissionScore(levelId, score);
        record.newBest = changed = true;
        ReportBestScore(*profile, score);
    }
    // A lost mission earns no medal: the distinctions grade a finished
    // mission (an endless game always ends lost and keeps its grades).
    const bool graded = !trial && (won || !gGameSession->HasMission());
    if (graded) {
        record.ruthlessness = gGameSession->GetRuthlessnessMedal();
        record.efficiency = gGameSession->GetEfficiencyMedal();
        const struct {
            const char* medal;
            uint32_t level;
            bool* isNew;
        } medals[] = {{"Ruthlessness", gGameSession->GetRuthlessnessMedal(), &record.newRuthlessness},
                      {"Efficiency", gGameSession->GetEfficiencyMedal(), &record.newEfficiency}};
        for (const auto& m : medals) {
            // A grade can only rise: with level 2 stored, earning 1 changes nothing, while earning
            // 3 is stored and sets the matching new-medal field through isNew.
            if (profile->GetMissionDistinctionLevel(levelId, m.medal) < m.level) {
                profile->StoreMissionDistinctionLevel(levelId, m.medal, m.level);
                *m.isNew = changed = true;
            }
        }
    }
    if (won) {
        if (trial) {
            // The record names the trial flag only the first time it is raised; a repeated trial
            // win leaves it unset.
            if (!profile->CheckMissionFlag(levelId, kTrialFlag)) {
                profile->RaiseMissionFlag(levelId, kTrialFlag);
                record.flag = kTrialFlag;
                changed = true;
            }
        } else if (gGameSession->GetDifficulty() < 3) {
            // The check above keeps the index inside the three-entry table. Unlike the trial flag,
            // this one is raised and recorded on each such win, so the results are stored again.
            record.flag = kDifficultyFlags[gGameSession->GetDifficulty()];
            profile->RaiseMissionFlag(levelId, record.flag);
            changed = true;
        }
    }
    // One write covers score, medals and flag together, and it is skipped when none of them
    // changed. The statistics below are stored either way.
    if (changed)
        record.resultsStored = profile->StoreResults();
    profile->StoreStats();
    return record;
}

// Returns the number of the newly opened level, or 0 when nothing was opened.
uint32_t UnlockNextLevel(iPhoneGamerProfile* profile)
{
    if (!profile || !profile->IsInitialized() || !gGameSession)
        return 0;
    // A chain number outside the profile's range falls back to chain 0.
    const uint32_t chain = gGameSession->GetCurrentLevelChain() < iPhoneGamerProfile::kChainCount
                               ? gGameSession->GetCurrentLevelChain()
                               : 0;
    const uint32_t level = gGameSession->GetCurrentLevelNumber();
    const uint32_t open = profile->GetLastUnlockedLevel(chain);
    // Replaying an earlier level must not lower the progress: with level 4 open, finishing 2
    // returns 0, while finishing 4 opens and returns 5.
    if (open > level)
        return 0;
    profile->SetLastUnlockedLevel(level + 1, chain);
    profile->StoreProgress();
    return level + 1;
}

// --- achievement counters -----------------------------------------------------------------------------------------

namespace {

std::string UsageCounterName(const char* name, uint32_t index)
{
    char suffix[32];
    // Index 3 gives the suffix "_UsageCount_03". The result is the key the count is kept under, so
    // changing the format would lose touch with counts already stored.
    std::snprintf(suffix, sizeof(suffix), "_UsageCount_%02u", index);
    return std::string(name) + suffix;
}

// A counter stops at its top instead of wrapping round to 0.
uint32_t Added(uint32_t value, uint32_t amount)
{
    // Compares before adding, since the sum itself could already have wrapped.
    return value > UINT32_MAX - amount ? UINT32_MAX : value + amount;
}

// Besides the profile, this also demands a non-empty statistic name.
bool LoggedIn(const iPhoneGamerProfile* profile, const char* name)
{
    return profile && profile->IsInitialized() && name && name[0];
}

}  // namespace

// Adds to one counter and tries to unlock the achievement of the same name once the threshold is
// reached. With a threshold of 10, a count of 3 reports 30 percent and returns false. The division
// is reached only when value is below threshold, so it never divides by zero.
bool AddStatAndUnlock(iPhoneGamerProfile* profile, const char* name, uint32_t amount, uint32_t threshold)
{
    if (!LoggedIn(profile, name) || amount == 0)
        return false;
    const uint32_t value = Added(profile->GetUnsignedStatValue(name), amount);
    profile->UpdateUnsignedStatValue(name, value);
    if (value < threshold) {
        // The share done so far goes to the game services; reaching it reports 100.
        gGameCenterBridge.ReportAchievement(name, 100.0f * float(value) / float(threshold), true);
        return false;
    }
    return profile->UnlockAchievement(name);
}

// Advances one of count counters and unlocks the achievement only when every one of them has
// reached the threshold.
bool AddUsageCount(iPhoneGamerProfile* profile, const char* name, uint32_t count, uint32_t index, uint32_t amount,
                   uint32_t threshold)
{
    if (!LoggedIn(profile, name) || amount == 0)
        return false;
    if (index >= count) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "AddUsageCount: counter %u of %s is outside its %u counters", index, name,
                             count);
        return false;
    }
    const std::string counter = UsageCounterName(name, index);
    // The old value is kept to tell whether this call could change the progress. The new one is
    // written before the loop below, which reads all counters back by name.
    const uint32_t before = profile->GetUnsignedStatValue(counter.c_str());
    const uint32_t after = Added(before, amount);
    profile->UpdateUnsignedStatValue(counter.c_str(), after);
    // A counter that was already full adds nothing to the share, so neither a report nor an unlock
    // is attempted, though its count still grows.
    if (before >= threshold)
        return false;
    // The share of all counters' way to the threshold goes to the game services.
    uint64_t reached = 0;
    bool all = true;
    // Each counter is capped at the threshold, so a surplus in one can't make up for another. Five
    // counters with threshold 10 standing at 25, 4, 0, 0 and 0 give 14 of 50, reported as 28
    // percent.
    for (uint32_t other = 0; other < count; ++other) {
        const uint32_t value = profile->GetUnsignedStatValue(UsageCounterName(name, other).c_str());
        reached += value < threshold ? value : threshold;
        all = all && value >= threshold;
    }
    if (!all || after < threshold) {
        if (threshold > 0)
            gGameCenterBridge.ReportAchievement(name, float(100.0 * double(reached) / (double(count) * threshold)),
                                                true);
        return false;
    }
    return profile->UnlockAchievement(name);
}

#include "game/profile/MissionResults.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/profile/iPhoneGamerProfile.h"

namespace {

iPhoneGamerProfile* gCurrentProfile = nullptr;

constexpr const char* kDifficultyFlags[] = {"MissionDone_Casual", "MissionDone_Normal", "MissionDone_Hard"};
constexpr const char* kTrialFlag = "MissionDone_Trial";

} // namespace

iPhoneGamerProfile* GetCurrentProfile()
{
    return gCurrentProfile && gCurrentProfile->IsInitialized() ? gCurrentProfile : nullptr;
}

void SetCurrentProfile(iPhoneGamerProfile* profile)
{
    gCurrentProfile = profile;
}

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
    if (profile->GetMissionScore(levelId) < score) {
        profile->StoreMissionScore(levelId, score);
        record.newBest = changed = true;
    }
    if (!trial) {
        const struct {
            const char* medal;
            uint32_t level;
            bool* isNew;
        } medals[] = {{"Ruthlessness", gGameSession->GetRuthlessnessMedal(), &record.newRuthlessness},
                      {"Efficiency", gGameSession->GetEfficiencyMedal(), &record.newEfficiency}};
        for (const auto& m : medals) {
            if (profile->GetMissionDistinctionLevel(levelId, m.medal) < m.level) {
                profile->StoreMissionDistinctionLevel(levelId, m.medal, m.level);
                *m.isNew = changed = true;
            }
        }
    }
    if (won) {
        if (trial) {
            if (!profile->CheckMissionFlag(levelId, kTrialFlag)) {
                profile->RaiseMissionFlag(levelId, kTrialFlag);
                record.flag = kTrialFlag;
                changed = true;
            }
        } else if (gGameSession->GetDifficulty() < 3) {
            record.flag = kDifficultyFlags[gGameSession->GetDifficulty()];
            profile->RaiseMissionFlag(levelId, record.flag);
            changed = true;
        }
    }
    if (changed)
        record.resultsStored = profile->StoreResults();
    profile->StoreStats();
    return record;
}

uint32_t UnlockNextLevel(iPhoneGamerProfile* profile)
{
    if (!profile || !profile->IsInitialized() || !gGameSession)
        return 0;
    const uint32_t chain = gGameSession->GetCurrentLevelChain() < iPhoneGamerProfile::kChainCount
                               ? gGameSession->GetCurrentLevelChain()
                               : 0;
    const uint32_t level = gGameSession->GetCurrentLevelNumber();
    const uint32_t open = profile->GetLastUnlockedLevel(chain);
    if (open > level)
        return 0;
    profile->SetLastUnlockedLevel(level + 1, chain);
    profile->StoreProgress();
    return level + 1;
}

/*
 * Judges which distinctions a won level completes by reading stored results across a whole chain,
 * not just the level that ended. A trial win checks the trials alone; other wins count campaign
 * medals first, and only a campaign mission goes on to the difficulty checks.
 */
#include "game/mission/MissionDistinctions.h"

#include "game/mission/SinglePlayerMission.h"

#include <initializer_list>

namespace {

constexpr uint32_t kGoldMedal = 3;

// Every mission of the chain carries one of the flags (none: false).
bool EveryMissionCarries(const DistinctionRecords& records, uint32_t chain, uint32_t count,
                         std::initializer_list<const char*> flags)
{
    // Without this an empty chain would pass, as no mission could fail the loop.
    if (count == 0)
        return false;
    for (uint32_t number = 1; number <= count; ++number) {
        char levelId[32];
        SinglePlayerMission::FormatLevelId(chain, number, levelId, sizeof(levelId));
        bool carries = false;
        for (const char* flag : flags)
            carries = carries || records.CheckMissionFlag(levelId, flag);
        if (!carries)
            return false;
    }
    return true;
}

}  // namespace

void CheckWonMissionDistinctions(DistinctionRecords& records, const WonMissionEnd& end)
{
    if (end.chain == 1) {
        if (EveryMissionCarries(records, 1, end.trialLevels, {"MissionDone_Trial"}))
            records.IncrementComponent(22, 36);
        return;
    }
    // Chain 1 has already returned, so this stops chains 2 and 3; chain 0 and those from 4 up go
    // on to the medals.
    if (end.chain != 0 && end.chain <= 3)
        return;
    uint32_t golds = 0;
    for (uint32_t number = 1; number <= end.campaignLevels; ++number) {
        char levelId[32];
        SinglePlayerMission::FormatLevelId(0, number, levelId, sizeof(levelId));
        for (const char* medal : {"Ruthlessness", "Efficiency"})
            golds += records.GetMissionDistinctionLevel(levelId, medal) == kGoldMedal ? 1 : 0;
    }
    // Two medals a mission: 10 missions need 20 golds, while 5 to 19 take the lesser branch. The
    // count check keeps an empty campaign from matching 0 == 0.
    if (end.campaignLevels > 0 && golds == 2 * end.campaignLevels) {
        records.IncrementComponent(20, 34);
        records.UnlockAchievement("CampaignHero");
    } else if (golds > 4) {
        records.IncrementComponent(17, 31);
    }
    if (!end.campaignMission)
        return;
    if (EveryMissionCarries(records, 0, end.campaignLevels,
                            {"MissionDone_Casual", "MissionDone_Normal", "MissionDone_Hard"}))
        records.IncrementComponent(18, 32);
    if (EveryMissionCarries(records, 0, end.campaignLevels, {"MissionDone_Hard"}))
        records.IncrementComponent(19, 33);
}

// The score service's configuration files ("common/ScoreServiceAchievementsConfig.bin"
// and "common/ScoreServiceLeaderboardsConfig.bin"): the solid forms of
// AchievementsParams and LeaderboardsParams, lists of records with empty
// slots. The same bytes go to both readers. What is accepted is used as the
// score centre uses it: every achievement looked up by index and by its
// identifier, every leaderboard's name read.
//
// Oracles: an accepted list survives its own round trip; a refused one is
// left empty; an empty slot answers null and an index past the end too.

#include "common/FuzzSupport.h"

#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScoreServiceAchievementsConfig achievements{ScoreServiceAchievementsConfig::NoFile{}};
    if (achievements.GetParams().LoadFromBytes(data, uint32_t(size))) {
        fuzzsupport::CheckRoundTrip(achievements.GetParams(), 0);
        const int32_t count = achievements.GetAchievementCount();
        for (int32_t i = 0; i < count; ++i) {
            const AchievementsData* entry = achievements.GetAchievement(i);
            FUZZ_CHECK(entry == achievements.GetParams().achievements[i]);
            if (entry && !entry->achievementId.IsEmpty())
                FUZZ_CHECK(achievements.FindAchievement(entry->achievementId.c_str()) != nullptr);
        }
        FUZZ_CHECK(achievements.GetAchievement(count) == nullptr);
    } else {
        FUZZ_CHECK(achievements.GetAchievementCount() == 0);
    }

    ScoreServiceLeaderboardsConfig leaderboards{ScoreServiceLeaderboardsConfig::NoFile{}};
    if (leaderboards.GetParams().LoadFromBytes(data, uint32_t(size))) {
        fuzzsupport::CheckRoundTrip(leaderboards.GetParams(), 0);
        for (int32_t i = 0; i <= leaderboards.GetLeaderboardCount(); ++i)
            FUZZ_CHECK(leaderboards.GetLeaderboardName(i) != nullptr);
    } else {
        FUZZ_CHECK(leaderboards.GetLeaderboardCount() == 0);
    }
    return 0;
}

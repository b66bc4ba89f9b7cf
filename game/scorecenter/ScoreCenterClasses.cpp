/*
 * Builds one static table of creatable classes and hands it to RegisterClasses(); a reflected
 * class left out of the table is not registered here.
 */
#include "game/scorecenter/ScoreCenterClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "game/scorecenter/ScoreServiceData.h"

void RegisterScoreCenterClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        CreatableClass<AchievementsImage>(), CreatableClass<AchievementsData>(),   CreatableClass<AchievementsParams>(),
        CreatableClass<LeaderboardData>(),   CreatableClass<LeaderboardsParams>(), CreatableClass<ScoreServiceConfig>(),
    };
    RegisterClasses(kClasses);
}

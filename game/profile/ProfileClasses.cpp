/*
 * Hands the reflection system one table of the profile records and achievement classes, so that
 * they are registered in a single call.
 */
#include "game/profile/ProfileClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "game/profile/PCMacGamerProfile.h"
#include "game/profile/TessaryAchievements.h"
#include "game/profile/iPhoneGamerProfile.h"

void RegisterProfileClasses()
{
    // Each class is listed as described or as creatable; the creatable ones are the achievement
    // components. The base records stand before the desktop records derived from them. A new
    // reflected class of this folder needs an entry here.
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<iPhoneTessaryGamerProfileProgressData>(),
        DescribedClass<VKTGamerProfileMissionMedalEntry>(),
        DescribedClass<VKTGamerProfileMissionEntry>(),
        DescribedClass<VKTGamerProfileResultsData>(),
        DescribedClass<VKTGamerProfileStatEntry>(),
        DescribedClass<VKTGamerProfileAchievementEntry>(),
        DescribedClass<VKTGamerProfileStatsData>(),
        CreatableClass<TessaryAchievementComponent>(),
        CreatableClass<TessaryAchievementInstantComponent>(),
        CreatableClass<TessaryAchievementOneMissionCounterComponent>(),
        CreatableClass<TessaryAchievementCounterComponent>(),
        CreatableClass<TessaryAchievementCounterWithTimeoutComponent>(),
        DescribedClass<TessaryAchievement>(),
        DescribedClass<TessaryAchievementsManager>(),
        DescribedClass<PCMacGamerProfileProgressData>(),
        DescribedClass<PCMacGamerProfileResultsData>(),
        DescribedClass<PCMacGamerProfileStatsData>(),
    };
    // Passes the array itself, so no separate count has to be kept in step.
    RegisterClasses(kClasses);
}

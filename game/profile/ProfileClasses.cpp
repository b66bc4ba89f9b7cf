#include "game/profile/ProfileClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "game/profile/iPhoneGamerProfile.h"

void RegisterProfileClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<iPhoneTessaryGamerProfileProgressData>(),
        DescribedClass<VKTGamerProfileMissionMedalEntry>(),
        DescribedClass<VKTGamerProfileMissionEntry>(),
        DescribedClass<VKTGamerProfileResultsData>(),
        DescribedClass<VKTGamerProfileStatEntry>(),
        DescribedClass<VKTGamerProfileAchievementEntry>(),
        DescribedClass<VKTGamerProfileStatsData>(),
    };
    RegisterClasses(kClasses);
}

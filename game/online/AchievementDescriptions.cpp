#include "game/online/AchievementDescriptions.h"

#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceData.h"

#include "core/base/GameConsole.h"
#include "core/localisation/StringManager.h"
#include "core/text/TextUtils.h"

namespace {

std::string LocaliseWithStringManager(const std::string& key)
{
    if (!gStringManager || key.empty())
        return std::string();
    const char16_t* text = gStringManager->GetString(key.c_str(), LANGUAGE_NONE, nullptr, true);
    return text ? Utf16ToUtf8(text) : std::string();
}

}  // namespace

AchievementDescriptions::AchievementDescriptions() : localise_(&LocaliseWithStringManager)
{
}

AchievementDescriptions::AchievementDescriptions(std::map<std::string, std::string> descriptionKeys, Localise localise)
    : loaded_(true), descriptionKeys_(std::move(descriptionKeys)), localise_(std::move(localise))
{
}

AchievementDescriptions& AchievementDescriptions::Shared()
{
    static AchievementDescriptions table;
    return table;
}

void AchievementDescriptions::LoadCookedTable()
{
    loaded_ = true;
    AchievementsParams params;
    if (!params.LoadFromFile(ScoreServiceAchievementsConfig::kFileName, "bin", "Common", 0)) {
        gConsole.PrintWarningf(CHANNEL_DATA,
                               "AchievementDescriptions: no achievement table (%s): achievements go "
                               "to the publisher's session without their words",
                               ScoreServiceAchievementsConfig::kFileName);
        return;
    }
    for (const AchievementsData* row : params.achievements)
        if (row && !row->achievementId.IsEmpty())
            descriptionKeys_[row->achievementId.c_str()] = row->description.c_str();
}

std::string AchievementDescriptions::Describe(const std::string& identifier)
{
    if (!loaded_)
        LoadCookedTable();
    const auto found = descriptionKeys_.find(identifier);
    if (found == descriptionKeys_.end() || !localise_)
        return std::string();
    return localise_(found->second);
}

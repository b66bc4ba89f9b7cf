/*
 * Maps a server record's numeric data type to its envelope name, its class name and a function
 * that makes an empty record. Table owns the one list, and Find turns an id straight into a
 * position in it, so the rows must stay in id order, from 1 and without gaps.
 */
#include "LMServerDataTypes.h"

#include "LMAnalyticData.h"
#include "LMDataRecords.h"
#include "LMDeviceToken.h"
#include "LMImageData.h"
#include "LMNullPost.h"
#include "LMPlayerData.h"
#include "LMUIDescription.h"

namespace {

// One instance per record class gives the table a plain function pointer. A class used here needs
// a default constructor and LMAbstractServerData as an accessible base.
template <class Record>
std::shared_ptr<LMAbstractServerData> Make()
{
    return std::make_shared<Record>();
}

}  // namespace

namespace LMServerDataTypes {

const std::vector<Row>& Table()
{
    // Built on the first call and only once, even when threads race for it.
    static const std::vector<Row> table = {
        {1, "analytic", "LMAnalyticData", &Make<LMAnalyticData>},
        {2, "uidesc", "LMUIDescription", &Make<LMUIDescription>},
        {3, "image", "LMImageData", &Make<LMImageData>},
        {4, "token", "LMDeviceToken", &Make<LMDeviceToken>},
        {5, "nullpost", "LMNullPost", &Make<LMNullPost>},
        {6, "leaderboard", "LMLeaderboardData", &Make<LMLeaderboardData>},
        {7, "gkleaderboard", "LMGameCenterLeaderboardData", &Make<LMGameCenterLeaderboardData>},
        {8, "gkachievement", "LMGameCenterAchievementData", &Make<LMGameCenterAchievementData>},
        {9, "playerdata", "LMPlayerData", &Make<LMPlayerData>},
        {10, "achievement", "LMAchievementData", &Make<LMAchievementData>},
        {11, "affiliate", "LMAffiliateData", &Make<LMAffiliateData>},
        {12, "configurationdata", "LMConfigurationData", &Make<LMConfigurationData>},
        {13, "savedata", "LMCloudStoreSaveData", &Make<LMCloudStoreSaveData>},
        {14, "summarydata", "LMCloudStoreSummaryData", &Make<LMCloudStoreSummaryData>},
        {15, "messagelist", "LMMessageListData", &Make<LMMessageListData>},
        {16, "socialuserdata", "LMSocialPlayerData", &Make<LMSocialPlayerData>},
        {17, "socialneighboursdata", "LMSocialNeighboursData", &Make<LMSocialNeighboursData>},
    };
    return table;
}

const Row* Find(int id)
{
    const std::vector<Row>& table = Table();
    // Id 2 reads index 1, "uidesc"; 0, negatives and 18 give null. The lower bound is tested
    // before the cast, which would turn a negative id into a huge size.
    return id >= 1 && size_t(id) <= table.size() ? &table[size_t(id) - 1] : nullptr;
}

}  // namespace LMServerDataTypes

#pragma once
// The data answers of the social host that the fetch queue keeps for the
// run, each the envelope's "data" with a few named reads (a missing key, or
// a record without data, answers nothing, 0 or false):
//
//   LMLeaderboardData            6  "leaderboard"
//   LMGameCenterLeaderboardData  7  "gkleaderboard"   Game Center leaderboard ids to best scores
//   LMGameCenterAchievementData  8  "gkachievement"   Game Center achievement ids to "1.0" when obtained
//   LMAchievementData           10  "achievement"
//   LMAffiliateData             11  "affiliate"
//   LMConfigurationData         12  "configurationdata" "name", "type", "configuration"
//   LMCloudStoreSaveData        13  "savedata"        "saves", "currentUserId", "currentUserFriendCode"
//   LMCloudStoreSummaryData     14  "summarydata"     "summaries", "userIsLocked", "currentUserId",
//                                                     "currentUserFriendCode"
//   LMMessageListData           15  "messagelist"     "messages"
//   LMSocialPlayerData          16  "socialuserdata"  "friends", "socialRating", "userId"
//   LMSocialNeighboursData      17  "socialneighboursdata" "neighbours", "otherUsers"
//
// (LMPlayerData, type 9, has its own header.) Main thread.

#include "LMAbstractServerData.h"

#include <optional>
#include <string>

// A record of one data type with reads of its "data" object.
class LMDataRecord : public LMAbstractServerData {
public:
    LMDataRecord(int dataType, std::string url);

protected:
    // The value under key when the data is an object; null otherwise.
    const nlohmann::json* Value(const char* key) const;
    // The value when it is an array; null otherwise.
    const nlohmann::json* ArrayValue(const char* key) const;
    std::optional<std::string> TextValue(const char* key) const;
};

class LMLeaderboardData : public LMDataRecord {
public:
    explicit LMLeaderboardData(std::string url = std::string()) : LMDataRecord(DATATYPE_LEADERBOARD, std::move(url)) {}
};

class LMGameCenterLeaderboardData : public LMDataRecord {
public:
    explicit LMGameCenterLeaderboardData(std::string url = std::string())
        : LMDataRecord(DATATYPE_GKLEADERBOARD, std::move(url))
    {
    }
};

class LMGameCenterAchievementData : public LMDataRecord {
public:
    explicit LMGameCenterAchievementData(std::string url = std::string())
        : LMDataRecord(DATATYPE_GKACHIEVEMENT, std::move(url))
    {
    }
};

class LMAchievementData : public LMDataRecord {
public:
    explicit LMAchievementData(std::string url = std::string()) : LMDataRecord(DATATYPE_ACHIEVEMENT, std::move(url)) {}
};

class LMAffiliateData : public LMDataRecord {
public:
    explicit LMAffiliateData(std::string url = std::string()) : LMDataRecord(DATATYPE_AFFILIATE, std::move(url)) {}
};

class LMConfigurationData : public LMDataRecord {
public:
    explicit LMConfigurationData(std::string url = std::string())
        : LMDataRecord(DATATYPE_CONFIGURATIONDATA, std::move(url))
    {
    }
    // An empty data object when there is none.
    void PrepareForPost();
    std::optional<std::string> ConfigName() const { return TextValue("name"); }
    std::optional<std::string> ConfigDataType() const { return TextValue("type"); }
    std::optional<std::string> ConfigData() const { return TextValue("configuration"); }
};

class LMCloudStoreSaveData : public LMDataRecord {
public:
    explicit LMCloudStoreSaveData(std::string url = std::string()) : LMDataRecord(DATATYPE_SAVEDATA, std::move(url)) {}
    const nlohmann::json* Keys() const { return Value("saves"); }
    const nlohmann::json* CurrentUserId() const { return Value("currentUserId"); }
    std::optional<std::string> CurrentUserFriendCode() const { return TextValue("currentUserFriendCode"); }
};

class LMCloudStoreSummaryData : public LMDataRecord {
public:
    explicit LMCloudStoreSummaryData(std::string url = std::string())
        : LMDataRecord(DATATYPE_SUMMARYDATA, std::move(url))
    {
    }
    const nlohmann::json* SummaryItems() const { return Value("summaries"); }
    const nlohmann::json* UserIsLocked() const { return Value("userIsLocked"); }
    const nlohmann::json* CurrentUserId() const { return Value("currentUserId"); }
    std::optional<std::string> CurrentUserFriendCode() const { return TextValue("currentUserFriendCode"); }
};

class LMMessageListData : public LMDataRecord {
public:
    explicit LMMessageListData(std::string url = std::string()) : LMDataRecord(DATATYPE_MESSAGELIST, std::move(url)) {}
    // Null unless the data is an object holding an array "messages".
    const nlohmann::json* Messages() const { return ArrayValue("messages"); }
};

class LMSocialPlayerData : public LMDataRecord {
public:
    explicit LMSocialPlayerData(std::string url = std::string()) : LMDataRecord(DATATYPE_SOCIALUSERDATA, std::move(url))
    {
    }
    const nlohmann::json* Friends() const { return ArrayValue("friends"); }
    // 0 when missing.
    int SocialRating() const;
    std::optional<std::string> UserId() const { return TextValue("userId"); }
};

class LMSocialNeighboursData : public LMDataRecord {
public:
    explicit LMSocialNeighboursData(std::string url = std::string())
        : LMDataRecord(DATATYPE_SOCIALNEIGHBOURSDATA, std::move(url))
    {
    }
    const nlohmann::json* Neighbours() const { return ArrayValue("neighbours"); }
    const nlohmann::json* OtherUsers() const { return ArrayValue("otherUsers"); }
};

// The record kinds' own parts: analytics bodies (what they carry, what they
// take from the data store, the session counters moved on), device tokens,
// the player's profile and the data answers.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/records/LMAnalyticData.h"
#include "publisher_sdk/core/records/LMDataRecords.h"
#include "publisher_sdk/core/records/LMDeviceToken.h"
#include "publisher_sdk/core/records/LMPlayerData.h"

#include "platform/services/NetworkReachability.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Analytics bookkeeping that counts its posts.
class CountingAnalytics : public LMAnalyticsSessionSource {
public:
    // The id and the figures here are fixed, so any difference between two bodies built from this
    // source comes from postIndex or from the data store.
    std::optional<std::string> AnalyticsSessionId() const override { return std::string("session-1"); }
    int AnalyticsSessionPostIndex() const override { return postIndex; }
    double AnalyticsSessionCurrentTimestamp() const override { return 1357000000.5; }
    int AnalyticsSessionDuration() const override { return 12; }
    int AnalyticsMinutesSinceLastSessionData() const override { return -1; }
    double AnalyticsSessionStartTimestamp() const override { return 1356999000.0; }
    int AnalyticsSessionTimeSinceStart() const override { return 16; }
    bool AnalyticsIsFinalSessionPost() const override { return false; }
    int AnalyticsLastSessionDuration() const override { return 30; }
    int AnalyticsMinutesSinceLastSession() const override { return 600; }
    json GameSessionAnalytics() const override { return {{"configuration", "none"}}; }
    // Moves the same counter that AnalyticsSessionPostIndex reports, so its value is both the
    // index for the next body and the number of bodies built so far.
    void AnalyticsUpdateCurrentSessionDataForNextPost() override { ++postIndex; }
    int postIndex = 0;
};

}  // namespace

// Builds four bodies in a row against one shared data store. The order matters: the first takes
// the waiting usage data, the second shows it is gone, the third picks up a changed level and
// network state, and the fourth is built after the session source is withdrawn.
TEST_F(RecordsTest, AnalyticsBodiesTakeTheWaitingUsageDataOnce)
{
    ASSERT_TRUE(StartSession());
    CountingAnalytics analytics;
    // The source is registered as a pointer to a local of this test and serves all records from
    // here on, until it is set to null for the fourth body.
    LMAnalyticData::SetSessionSource(&analytics);
    LMDataStore& store = LMDataStore::SharedInstance();
    store.LogUsageDataForTabActivated(LMValue::String("news"));
    // Logged usage is not yet what a body takes. Moving it to the ready-to-go slot makes it
    // available, and without this step the first body would have no usage to carry.
    store.MoveUsageDataToReadyToGo();
    ASSERT_FALSE(store.ReadyToGoLumeretUsageData().IsNil());

    LMAnalyticData first;
    ASSERT_TRUE(first.PopulateWithCurrentData());
    LMAnalyticData second;
    ASSERT_TRUE(second.PopulateWithCurrentData());
    // Each successful populate moves the counter on once, so two bodies take it from 0 to 2.
    EXPECT_EQ(analytics.postIndex, 2);
    const json& one = first.MainDataDictionary();
    EXPECT_TRUE(one.contains("usage"));
    EXPECT_FALSE(second.MainDataDictionary().contains("usage"));
    EXPECT_TRUE(store.ReadyToGoLumeretUsageData().IsNil());
    EXPECT_EQ(one["appid"], "Tessary-Velmo");
    EXPECT_EQ(one["appversion"], 1.0);
    EXPECT_EQ(one["analyticsversion"], 3);
    EXPECT_EQ(one["clientsessionid"], "session-1");
    // The index is read before the counter moves: the first body carries 0, the second 1, and the
    // counter then stands at 2.
    EXPECT_EQ(one["extrasessiondata"]["clientSessionPostIndex"], 0);
    EXPECT_EQ(second.MainDataDictionary()["extrasessiondata"]["clientSessionPostIndex"], 1);
    EXPECT_EQ(one["extrasessiondata"]["sdkVersion"], "0.4 build 95");
    EXPECT_EQ(one["gamesession"]["configuration"], "none");
    EXPECT_EQ(one["connection"], "wifi");
    EXPECT_EQ(one["devicemodel"], "iPhone");
    // Absent, not empty: no preferred language here, no last user level, no Game Center.
    for (const char* key : {"preferredlang", "impression", "gameusage", "gkplayerid"})
        EXPECT_FALSE(one.contains(key)) << key;
    EXPECT_FALSE(one["extrasessiondata"].contains("lastUserLevel"));

    store.SetLastUserLevel(LMValue::String("level 7"));
    // The earlier bodies saw "wifi". The status is read while a body is populated, so scripting it
    // here changes the third body and leaves the first two as they were.
    NetworkReachability::SetScriptedStatus(NetworkReachability::NOT_REACHABLE);
    LMAnalyticData third;
    ASSERT_TRUE(third.PopulateWithCurrentData());
    EXPECT_EQ(third.MainDataDictionary()["connection"], "none");
    EXPECT_EQ(third.MainDataDictionary()["extrasessiondata"]["lastUserLevel"], "level 7");
    // Without the session's bookkeeping its keys are left out.
    LMAnalyticData::SetSessionSource(nullptr);
    // A null source is accepted: populating still succeeds, and the extrasessiondata object is
    // still there, just without the post index.
    LMAnalyticData fourth;
    ASSERT_TRUE(fourth.PopulateWithCurrentData());
    EXPECT_FALSE(fourth.MainDataDictionary().contains("clientsessionid"));
    EXPECT_FALSE(fourth.MainDataDictionary()["extrasessiondata"].contains("clientSessionPostIndex"));
}

TEST(LMRecordKindsTest, DeviceTokensPostTheirBytesAsHexadecimalText)
{
    // The length is given because the third byte is zero: built from the bare literal, the string
    // would end after two bytes. The four bytes 0a bc 00 ff become eight lower-case digits, each
    // byte keeping its leading zero.
    const LMDeviceToken token(std::string("\x0a\xbc\x00\xff", 4));
    EXPECT_EQ(token.PostData(), std::optional<std::string>("0abc00ff"));
    EXPECT_TRUE(token.DoNotCache());
    const LMDeviceToken off;
    // A token without bytes has no post data of its own, yet its request still has a body whose
    // meta names the type.
    EXPECT_FALSE(off.PostData().has_value());
    EXPECT_EQ(json::parse(off.MakeRequest(true).body)["meta"]["type"], "token");
}

TEST(LMRecordKindsTest, ThePlayersProfileReadsAndItsPostBody)
{
    // The values read before any data has arrived. The two friend counts use -1 for unknown, which
    // stays distinct from a real count of zero, while the badge starts at 0.
    LMPlayerData empty;
    EXPECT_TRUE(empty.LumeretUser());
    EXPECT_FALSE(empty.FacebookUser());
    EXPECT_EQ(empty.LumeretFriends(), -1);
    EXPECT_EQ(empty.GameFriends(), -1);
    EXPECT_EQ(empty.Badge(), 0);
    EXPECT_EQ(empty.Lumeretplayerid(), std::nullopt);
    EXPECT_EQ(empty.Goods(), nullptr);

    LMPlayerData player;
    // The values come in mixed kinds on purpose. The number 1 reads as true, the text "3" as the
    // number 3, and an id too large for 32 bits comes back as text. An empty goods object reads as
    // null, just like a missing one. LumeretUser turns false because guestuser is set, although
    // lumeretuser holds a name.
    player.SetMainDataDictionary(json::parse(R"({"lumeretuser": "ace", "guestuser": true, "facebookuser": 1,
        "lumeretfriends": 12, "badge": "3", "lumeretplayerid": 90071992547, "goods": {}, "balances": {"coins": 5}})"));
    EXPECT_EQ(player.LumeretAlias(), std::optional<std::string>("ace"));
    EXPECT_FALSE(player.LumeretUser());
    EXPECT_TRUE(player.FacebookUser());
    EXPECT_FALSE(player.TwitterUser());
    EXPECT_EQ(player.LumeretFriends(), 12);
    EXPECT_EQ(player.Badge(), 3);
    EXPECT_EQ(player.Lumeretplayerid(), std::optional<std::string>("90071992547"));
    EXPECT_EQ(player.Goods(), nullptr);
    EXPECT_EQ((*player.Balances())["coins"], 5);

    LMPlayerData fresh;
    fresh.SetGoods({{"gem", 2}});
    // The post body holds just the goods that were set: no defaults for the other profile fields
    // and no meta wrapper, and the request sends the same text unchanged.
    EXPECT_EQ(fresh.PostData(), std::optional<std::string>(R"({"goods":{"gem":2}})"));
    EXPECT_EQ(fresh.MakeRequest(true).body, R"({"goods":{"gem":2}})");
}

TEST(LMRecordKindsTest, DataAnswersReadTheirKeysAndNothingOfTheWrongKind)
{
    LMMessageListData messages;
    // The main data is an array here, so looking up a key must give null instead of failing.
    messages.SetMainDataDictionary(json::array({1, 2}));
    EXPECT_EQ(messages.Messages(), nullptr);
    messages.SetMainDataDictionary({{"messages", {"hi"}}});
    ASSERT_NE(messages.Messages(), nullptr);
    EXPECT_EQ(messages.Messages()->size(), 1u);

    LMSocialPlayerData social;
    EXPECT_EQ(social.SocialRating(), 0);
    // The rating is cut to a whole number, not rounded: 4.9 reads as 4.
    social.SetMainDataDictionary({{"friends", {"a", "b"}}, {"socialRating", 4.9}, {"userId", "u1"}});
    EXPECT_EQ(social.Friends()->size(), 2u);
    EXPECT_EQ(social.SocialRating(), 4);
    EXPECT_EQ(social.UserId(), std::optional<std::string>("u1"));

    LMCloudStoreSummaryData summary;
    summary.SetMainDataDictionary({{"summaries", {1}}, {"userIsLocked", true}, {"currentUserFriendCode", "F1"}});
    // The flag comes back as a pointer to its JSON value, so a missing flag can be told from
    // false, and the pointer must be checked before it is read where the key may be absent.
    EXPECT_TRUE(summary.UserIsLocked()->get<bool>());
    EXPECT_EQ(summary.CurrentUserFriendCode(), std::optional<std::string>("F1"));
    EXPECT_EQ(summary.CurrentUserId(), nullptr);

    LMConfigurationData configuration;
    // Preparing a record that has no data yet gives it an empty object, so a post has a dictionary
    // to fill.
    configuration.PrepareForPost();
    EXPECT_TRUE(configuration.MainDataDictionary().is_object());
    configuration.SetMainDataDictionary({{"name", "b"}, {"type", "json"}, {"configuration", "{}"}});
    EXPECT_EQ(configuration.ConfigName(), std::optional<std::string>("b"));
    EXPECT_EQ(configuration.ConfigDataType(), std::optional<std::string>("json"));
}

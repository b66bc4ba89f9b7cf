// The A/B configuration session against a local social host: the signed
// request at its priority, at most once a day, answers that are no
// configuration, defaults, the keychain cache across launches, and the game
// usage queue.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMGameSession.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/records/LMDataRecords.h"
#include "publisher_sdk/core/records/LMFetchManager.h"

#include "platform/services/MainQueue.h"

using namespace testsupport;

namespace {

// MD5 of "" + "tessary-velmo" + the key + "lumeretsalt" + "corvel" (worked out apart).
constexpr const char* kRequestPath = "/lite/abconfigurations/request?sig=58ec29e2f6b3ed227c1940952e1f55dc";

// The clock source is a plain function pointer and can carry no state, so the time lives here.
// Tests move it forward, and SetUp sets it back for the next one.
double gNow = 1400000000.0;
double TestNow()
{
    return gNow;
}

// An empty name leaves the key out altogether, which makes an answer that is no configuration. The
// inner configuration is JSON held as text, so it is expected back unchanged, down to the space
// after the colon.
std::string Configuration(const std::string& name)
{
    nlohmann::json data = {{"type", "json"}, {"configuration", R"({"startingGold": 150})"}};
    if (!name.empty())
        data["name"] = name;
    return nlohmann::json{{"meta", {{"type", "configurationdata"}, {"timestamp", 1}}}, {"data", data}}.dump();
}

class GameSessionTest : public RecordsTest {
protected:
    // The test clock goes in before the session starts, so that time stamps taken from the start
    // on are in test time.
    void SetUp() override
    {
        gNow = 1400000000.0;
        LMClock::SetSourceForTests(&TestNow);
        ASSERT_TRUE(StartSession());
        LMFetchManager::SharedInstance().StartFetching();
    }

    // Downloads (when due) and waits for the announcement; its "success".
    bool Download(NotificationLog& log)
    {
        // The count is taken before the trigger, and the wait is for one more announcement. That
        // works whether or not a request is sent, because a held configuration is announced as
        // well. A missing "success" counts as false.
        const size_t before = Count(log);
        LMGameSession::SharedInstance().SetDownloadConfigurationsEnabled(true);
        EXPECT_TRUE(RunMainQueueUntil([&] { return Count(log) > before; }));
        return log.Last(LMGameSession::kConfigurationUpdate)->userInfo.value("success", false);
    }
    static size_t Count(const NotificationLog& log)
    {
        size_t count = 0;
        for (const Notification& entry : log.Entries())
            count += entry.name == LMGameSession::kConfigurationUpdate ? 1 : 0;
        return count;
    }
};

}  // namespace

TEST_F(GameSessionTest, AConfigurationIsFetchedOnceADayAndAnnounced)
{
    NotificationLog log;
    server_.SetAnswer(kRequestPath, 200, Configuration("variant_b"));
    EXPECT_TRUE(Download(log));
    EXPECT_EQ(server_.Count(kRequestPath), 1u);
    LMGameSession& game = LMGameSession::SharedInstance();
    ASSERT_TRUE(game.GameConfig());
    EXPECT_EQ(game.GameConfig()->ConfigName().value_or(""), "variant_b");
    EXPECT_EQ(game.GameConfig()->ConfigData().value_or(""), R"({"startingGold": 150})");
    EXPECT_EQ(log.Last(LMGameSession::kConfigurationUpdate)->userInfo["config"], "variant_b");
    EXPECT_EQ(game.GameSessionAnalytics().at("configuration").AsString(), "variant_b");
    EXPECT_EQ(game.GameConfigDownloadedTimeStamp(), gNow);

    // Ten minutes later: no request, the held configuration is announced.
    gNow += 600.0;
    EXPECT_TRUE(Download(log));
    EXPECT_EQ(server_.Count(kRequestPath), 1u);

    // A day later an answer without a name changes nothing.
    gNow += 86400.0;
    server_.SetAnswer(kRequestPath, 200, Configuration(""));
    EXPECT_FALSE(Download(log));
    EXPECT_EQ(server_.Count(kRequestPath), 2u);
    EXPECT_EQ(game.GameConfig()->ConfigName().value_or(""), "variant_b");
    // The clock stands at 1400087000, and taking off 86400 and 600 gives 1400000000, the time of
    // the first download. An answer without a configuration does not move the stamp.
    EXPECT_EQ(game.GameConfigDownloadedTimeStamp(), gNow - 86400.0 - 600.0);
}

TEST_F(GameSessionTest, ADefaultHoldsUntilADownloadReplacesIt)
{
    NotificationLog log;
    LMGameSession& game = LMGameSession::SharedInstance();
    EXPECT_EQ(game.GameSessionAnalytics().at("configuration").AsString(), "none");
    // A default of type "xml" is ignored, and the same data as "json" is taken.
    game.InitialiseConfigurationWithData(nlohmann::json{{"waves", 3}}, "xml");
    EXPECT_FALSE(game.GameConfig());
    game.InitialiseConfigurationWithData(nlohmann::json{{"waves", 3}}, "json");
    ASSERT_TRUE(game.GameConfig());
    EXPECT_EQ(game.GameConfig()->ConfigName().value_or(""), "default");
    EXPECT_EQ(game.GameConfig()->ConfigData().value_or(""), R"({"waves":3})");
    // The first default stays; a second one does not replace it.
    game.InitialiseConfigurationWithDataString("other", "json");
    EXPECT_EQ(game.GameConfig()->ConfigData().value_or(""), R"({"waves":3})");
    // The fallback is true, so the check passes only if the announcement really holds a "success"
    // of false.
    EXPECT_FALSE(log.Last(LMGameSession::kConfigurationUpdate)->userInfo.value("success", true));

    // A default does not count as the day's download, so the request still goes out and its answer
    // takes the default's place.
    server_.SetAnswer(kRequestPath, 200, Configuration("variant_a"));
    EXPECT_TRUE(Download(log));
    EXPECT_EQ(game.GameConfig()->ConfigName().value_or(""), "variant_a");
}

TEST_F(GameSessionTest, TheKeychainCacheBringsTheConfigurationToTheNextLaunch)
{
    NotificationLog log;
    server_.SetAnswer(kRequestPath, 200, Configuration("variant_b"));
    // Access is switched on before the download, so that the configuration is put in the keychain
    // when it arrives.
    LMGameSession::SharedInstance().SetEnableKeychainAccess(true);
    EXPECT_TRUE(Download(log));

    // Next launch, within the day: the stamp from the data store, the
    // configuration from the keychain, no request.
    LMGameSession::ReleaseSharedInstance();
    LMGameSession& game = LMGameSession::SharedInstance();
    EXPECT_FALSE(game.GameConfig()) << "without the cache only the time stamp is kept";
    game.SetEnableKeychainAccess(true);
    ASSERT_TRUE(game.GameConfig());
    EXPECT_EQ(game.GameConfig()->ConfigName().value_or(""), "variant_b");
    // The announcement reports success although the server's count stays at one: the cached
    // configuration is less than a day old and is used as it is.
    EXPECT_TRUE(Download(log));
    EXPECT_EQ(server_.Count(kRequestPath), 1u);
}

TEST_F(GameSessionTest, UsageEventsAreQueuedCutAndTheInstallOnlyOnce)
{
    LMGameSession& game = LMGameSession::SharedInstance();
    // Four calls leave two entries. The empty id is dropped, the 300 characters are cut to 255,
    // and the second install event adds nothing.
    game.LogUsageForId("", LMValue::String("ignored"));
    game.LogUsageForId(std::string(300, 'x'), LMValue());
    game.LogApplicationInstallEvent();
    game.LogApplicationInstallEvent();
    const LMValue queue = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), LMGameSession::kUsageKey);
    ASSERT_TRUE(queue.IsArray());
    ASSERT_EQ(queue.ArrayRef()->size(), 2u);
    // Each event is itself an array, with the id at index 1 and the value at index 2. A missing
    // value is stored as null, so the positions stay the same.
    const LMArray& first = *(*queue.ArrayRef())[0].ArrayRef();
    EXPECT_EQ(first[1].AsString(), std::string(255, 'x'));
    EXPECT_TRUE(first[2].IsNull());
    EXPECT_EQ((*(*queue.ArrayRef())[1].ArrayRef())[1].AsString(), "GAME_APP_INSTALL");
}

// The fetch manager against a local server: the pass budget and urgent
// records, fetch statuses, the result notifications (retries, redirects,
// posts), the permanent cache across a relaunch, cleaning and clearing,
// bounded caches, the saves, malformed answers, the tab prefetch, and what
// the session and the login handler hear of its results.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/BreakingHttpServer.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/LMTimer.h"
#include "publisher_sdk/core/records/LMDataRecords.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMImageData.h"
#include "publisher_sdk/core/records/LMNullPost.h"
#include "publisher_sdk/core/records/LMPlayerData.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

namespace {

std::string PageEnvelope(const std::string& cache, const std::string& title = "Page")
{
    return R"({"meta": {"type": "uidesc", "timestamp": 1357000000}, "data": {"title": ")" + title + R"(", "cache": ")" +
           cache + R"("}})";
}

class FetchManagerTest : public RecordsTest {
protected:
    std::string Url(const std::string& name) const { return server_.SocialRoot() + name; }
    std::string Path(const std::string& name) const { return "/lite/" + name; }

    LMServerDataRef Page(const std::string& name) const
    {
        return std::make_shared<LMUIDescription>(Url(name), LMFetchManager::kPrefetchPriority, 0);
    }
    // Queues the record and waits until it left the queue or rests in it.
    static bool FetchAndSettle(LMFetchManager& manager, const LMServerDataRef& record, int priority = 100)
    {
        manager.QueueServerDataForFetch(record, priority, 0);
        return Idle(manager);
    }
    static bool Idle(const LMFetchManager& manager)
    {
        return RunMainQueueUntil([&manager] {
            for (const LMServerDataRef& queued : manager.FetchQueue())
                if (queued->NetworkOpInProgress())
                    return false;
            return true;
        });
    }
    static size_t Running(const std::vector<LMServerDataRef>& records)
    {
        size_t running = 0;
        for (const LMServerDataRef& record : records)
            running += record->NetworkOpInProgress() ? 1 : 0;
        return running;
    }
};

}  // namespace

TEST_F(FetchManagerTest, APassRunsSixRecordsAndEveryUrgentOne)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    std::vector<LMServerDataRef> ordinary;
    for (int i = 0; i < 8; ++i) {
        ordinary.push_back(Page("p" + std::to_string(i)));
        manager.QueueServerDataForFetch(ordinary.back(), 50, 0);
    }
    EXPECT_EQ(Running(ordinary), 6u);
    ASSERT_TRUE(Idle(manager));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(server_.Count(Path("p" + std::to_string(i))), 1u);

    std::vector<LMServerDataRef> later;
    std::vector<LMServerDataRef> urgent;
    for (int i = 0; i < 8; ++i) {
        later.push_back(Page("q" + std::to_string(i)));
        manager.QueueServerDataForFetch(later.back(), 50, 0);
    }
    auto negative = Page("negative");
    manager.QueueServerDataForFetch(negative, -5, 0);  // sorts last, never urgent
    for (int i = 0; i < 3; ++i) {
        urgent.push_back(Page("u" + std::to_string(i)));
        manager.QueueServerDataForFetch(urgent.back(), 10, 0);
    }
    // The six of priority 50 queued first had started; the urgent ones start beside them.
    EXPECT_EQ(Running(urgent), 3u);
    EXPECT_EQ(Running(later), 6u);
    EXPECT_FALSE(negative->NetworkOpInProgress());
    EXPECT_EQ(manager.FetchQueue().back(), negative);
    ASSERT_TRUE(Idle(manager));
    EXPECT_EQ(server_.Count(Path("negative")), 1u);
}

TEST_F(FetchManagerTest, StatusesLookupsAndMergedQueueing)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    server_.SetAnswer(Path("a.luid"), 200, PageEnvelope(""));
    NotificationLog log;
    auto first = Page("a.luid");
    EXPECT_EQ(manager.QueueServerDataForFetch(first, 100, 0), 0);  // queued only
    // The same URL again: the queued record takes the new priority; the new one is not queued.
    auto second = Page("a.luid");
    EXPECT_EQ(manager.QueueServerDataForFetch(second, 20, 5), 0);
    EXPECT_EQ(manager.FetchQueue().size(), 1u);
    EXPECT_EQ(first->FetchPriority(), 25);
    ASSERT_TRUE(Idle(manager));
    EXPECT_EQ(manager.StatusForURL(Url("a.luid")), 1);  // cached only
    EXPECT_EQ(log.Statuses(Url("a.luid")), std::vector<int>{1});
    const LMServerDataRef cached = manager.ServerDataForURL(Url("a.luid"));
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(cached->FreshThisSession());
    EXPECT_EQ(std::dynamic_pointer_cast<LMUIDescription>(cached)->ViewTitle(), std::optional<std::string>("Page"));
    // Cached and queued again.
    EXPECT_EQ(manager.QueueServerDataForFetch(Page("a.luid"), 100, 0), 2);
    ASSERT_TRUE(Idle(manager));
    EXPECT_EQ(manager.ServerDataForURL(Url("nothing")), nullptr);
    EXPECT_EQ(manager.StatusForURL(Url("nothing")), 0);
}

TEST_F(FetchManagerTest, AFailedFetchIsTriedTwiceAndAnnouncedOnceWithTheUrlsStatus)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    NotificationLog log;
    server_.SetAnswer(Path("down.luid"), 503);
    auto page = Page("down.luid");
    ASSERT_TRUE(FetchAndSettle(manager, page));
    EXPECT_EQ(server_.Count(Path("down.luid")), 2u);
    EXPECT_EQ(log.Statuses(Url("down.luid")), std::vector<int>{0});
    EXPECT_EQ(manager.FetchQueue().size(), 1u);  // it rests in the queue

    // With an older copy cached the announcement says 2; queueing again gives two more attempts.
    server_.SetAnswer(Path("old.luid"), 200, PageEnvelope(""));
    ASSERT_TRUE(FetchAndSettle(manager, Page("old.luid")));
    server_.SetAnswer(Path("old.luid"), 500);
    ASSERT_TRUE(FetchAndSettle(manager, Page("old.luid")));
    EXPECT_EQ(log.Statuses(Url("old.luid")), (std::vector<int>{1, 2}));
    EXPECT_EQ(server_.Count(Path("old.luid")), 3u);

    // A network change lets every resting record try twice again.
    server_.SetAnswer(Path("down.luid"), 200, PageEnvelope(""));
    manager.ReachabilityChanged();
    ASSERT_TRUE(Idle(manager));
    EXPECT_EQ(log.Statuses(Url("down.luid")), (std::vector<int>{0, 1}));
}

TEST_F(FetchManagerTest, RedirectsAndPostsAreAnnouncedWithTheirMarks)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    NotificationLog log;
    server_.SetAnswer(Path("old.luid"), 301, std::string(), "/lite/new.luid");
    server_.SetAnswer(Path("new.luid"), 200, PageEnvelope(""));
    ASSERT_TRUE(FetchAndSettle(manager, Page("old.luid")));
    const Notification* redirected = log.Last(Url("old.luid"));
    ASSERT_NE(redirected, nullptr);
    EXPECT_EQ(redirected->object, &manager);
    EXPECT_EQ(redirected->userInfo["redirecturl"], Url("new.luid"));
    EXPECT_FALSE(redirected->userInfo.contains("waspost"));

    server_.SetAnswer(Path("player.luid"), 200, R"({"meta": {"type": "playerdata"}, "data": {"badge": 4}})");
    auto player = std::make_shared<LMPlayerData>(Url("player.luid"));
    player->SetGoods({{"gem", 1}});
    manager.QueueServerDataForPost(player);
    ASSERT_TRUE(Idle(manager));
    const Notification* posted = log.Last(Url("player.luid"));
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->userInfo["waspost"], "YES");
    EXPECT_EQ(posted->userInfo["status"], 1);
    EXPECT_EQ(std::dynamic_pointer_cast<LMPlayerData>(manager.ServerDataForURL(Url("player.luid")))->Badge(), 4);

    // Two posts to one URL are both sent; an empty answer without data is not announced.
    manager.QueueServerDataForPost(std::make_shared<LMNullPost>(Url("report")));
    manager.QueueServerDataForPost(std::make_shared<LMNullPost>(Url("report")));
    ASSERT_TRUE(Idle(manager));
    EXPECT_EQ(server_.Count(Path("report")), 2u);
    EXPECT_EQ(log.Last(Url("report")), nullptr);
    EXPECT_TRUE(manager.FetchQueue().empty());
}

TEST_F(FetchManagerTest, BasedataPagesSurviveARelaunchAndTheRestLivesForTheRun)
{
    server_.SetAnswer(Path("home.luid"), 200, PageEnvelope("basedata,mutable", "Home"));
    server_.SetAnswer(Path("news.luid"), 200, PageEnvelope("mutable", "News"));
    {
        LMFetchManager& manager = LMFetchManager::SharedInstance();
        manager.StartFetching();
        ASSERT_TRUE(FetchAndSettle(manager, Page("home.luid")));
        ASSERT_TRUE(FetchAndSettle(manager, Page("news.luid")));
        EXPECT_EQ(manager.PermanentDataCache().size(), 1u);
        EXPECT_EQ(manager.TemporaryDataCache().size(), 1u);
        // Saved at once while fetching.
        EXPECT_EQ(manager.CacheHighWaterMark(), 1);
        LMFetchManager::ReleaseSharedInstance();
    }
    const auto saved = LMFetchManager::ReadSavedCache(LMFetchManager::SaveFilePath());
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->size(), 1u);
    {
        LMFetchManager& manager = LMFetchManager::SharedInstance();
        const auto home = std::dynamic_pointer_cast<LMUIDescription>(manager.ServerDataForURL(Url("home.luid")));
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->ViewTitle(), std::optional<std::string>("Home"));
        EXPECT_FALSE(home->FreshThisSession());
        EXPECT_EQ(manager.ServerDataForURL(Url("news.luid")), nullptr);
        LMFetchManager::ReleaseSharedInstance();
    }
    // Without reading the file.
    EXPECT_TRUE(LMFetchManager::SharedInstanceWithClearDataOnStart().PermanentDataCache().empty());
}

TEST_F(FetchManagerTest, CleaningKeepsTheBasePagesAndClearingMatchesTheUrlsBeginning)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    server_.SetAnswer(Path("home.luid"), 200, PageEnvelope("basedata"));
    server_.SetAnswer(Path("splash.luid"), 200, PageEnvelope(""));
    server_.SetAnswer(Path("profile.luid"), 200, PageEnvelope(""));
    server_.SetAnswer(Path("profile.luid?tab=2"), 200, PageEnvelope(""));
    server_.SetAnswer(Path("advert_global.img"), 200, "not a picture");
    server_.SetAnswer(Path("scores"), 200, R"({"meta": {"type": "leaderboard"}, "data": {"rank": 3}})");
    for (const char* name : {"home.luid", "splash.luid", "profile.luid", "profile.luid?tab=2", "scores"})
        ASSERT_TRUE(FetchAndSettle(manager, Page(name)));
    ASSERT_TRUE(FetchAndSettle(manager, std::make_shared<LMImageData>(Url("advert_global.img"))));
    EXPECT_EQ(manager.PermanentDataCache().size() + manager.TemporaryDataCache().size(), 6u);

    manager.ClearUrlFromCache(Url("profile.luid"));
    EXPECT_EQ(manager.StatusForURL(Url("profile.luid")), 0);
    EXPECT_EQ(manager.StatusForURL(Url("profile.luid?tab=2")), 0);
    EXPECT_EQ(manager.StatusForURL(Url("home.luid")), 1);

    manager.ClearDataWithCompleteClean(false);
    EXPECT_EQ(manager.StatusForURL(Url("home.luid")), 1);
    EXPECT_EQ(manager.StatusForURL(Url("splash.luid")), 1);
    EXPECT_EQ(manager.StatusForURL(Url("advert_global.img")), 1);
    EXPECT_EQ(manager.StatusForURL(Url("scores")), 0);
    EXPECT_EQ(manager.CacheHighWaterMark(), -1);
    manager.ClearDataWithCompleteClean(true);
    EXPECT_TRUE(manager.PermanentDataCache().empty());
    EXPECT_TRUE(manager.TemporaryDataCache().empty());

    // The first successful answer after ClearDataOnFirstConnection cleans once.
    ASSERT_TRUE(FetchAndSettle(manager, Page("home.luid")));
    manager.ClearDataOnFirstConnection();
    ASSERT_TRUE(FetchAndSettle(manager, Page("splash.luid")));
    EXPECT_EQ(manager.StatusForURL(Url("home.luid")), 0);
    EXPECT_EQ(manager.StatusForURL(Url("splash.luid")), 1);
    EXPECT_TRUE(manager.HaveClearedOnInitialConnection());
    ASSERT_TRUE(FetchAndSettle(manager, Page("home.luid")));
    EXPECT_EQ(manager.StatusForURL(Url("splash.luid")), 1);
}

TEST_F(FetchManagerTest, FullCachesDropTheirOldestEntries)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    manager.SetCacheLimits(2, 1u << 20, 3, 4096);
    server_.SetDefault(200, PageEnvelope("basedata"));
    for (const char* name : {"b1", "b2", "b3"})
        ASSERT_TRUE(FetchAndSettle(manager, Page(name)));
    EXPECT_EQ(manager.StatusForURL(Url("b1")), 0);
    EXPECT_EQ(manager.StatusForURL(Url("b2")), 1);
    EXPECT_EQ(manager.StatusForURL(Url("b3")), 1);
    // The byte limit too: one large answer pushes the older small ones out.
    server_.SetDefault(200, PageEnvelope(""));
    for (const char* name : {"t1", "t2"})
        ASSERT_TRUE(FetchAndSettle(manager, Page(name)));
    server_.SetAnswer(Path("big"), 200, PageEnvelope("", std::string(3900, 'x')));
    ASSERT_TRUE(FetchAndSettle(manager, Page("big")));
    EXPECT_EQ(manager.StatusForURL(Url("t1")), 0);
    EXPECT_EQ(manager.StatusForURL(Url("big")), 1);
    EXPECT_LE(manager.TemporaryDataCache().size(), 2u);
}

TEST_F(FetchManagerTest, SavesAreDeferredWhenNotFetchingAndMergedWhilePending)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    server_.SetDefault(200, PageEnvelope("basedata"));
    ASSERT_TRUE(FetchAndSettle(manager, Page("one")));
    EXPECT_TRUE(manager.BackgroundThreadRunning());
    EXPECT_EQ(manager.CacheHighWaterMark(), -1);
    ASSERT_TRUE(FetchAndSettle(manager, Page("two")));  // merged into the pending save
    EXPECT_FALSE(LMFetchManager::ReadSavedCache(LMFetchManager::SaveFilePath()).has_value());
    LMTimer::FireAllNow();
    MainQueue::Shared().RunPending();
    manager.WaitForSaves();
    EXPECT_FALSE(manager.BackgroundThreadRunning());
    EXPECT_EQ(manager.CacheHighWaterMark(), 2);
    EXPECT_EQ(LMFetchManager::ReadSavedCache(LMFetchManager::SaveFilePath())->size(), 2u);
    // Nothing changed: nothing to save.
    manager.WriteToFile();
    EXPECT_FALSE(manager.BackgroundThreadRunning());
    // A refreshed answer replaces the record: the next save carries the new version.
    server_.SetDefault(200, PageEnvelope("basedata", "Again"));
    ASSERT_TRUE(FetchAndSettle(manager, Page("one")));
    EXPECT_TRUE(manager.BackgroundThreadRunning());
    manager.StopFetching();  // the pending save is dropped
    EXPECT_FALSE(manager.BackgroundThreadRunning());
    manager.WriteToFile();
    EXPECT_TRUE(manager.BackgroundThreadRunning());
    LMTimer::FireAllNow();
    MainQueue::Shared().RunPending();
    manager.WaitForSaves();
    const auto saved = LMFetchManager::ReadSavedCache(LMFetchManager::SaveFilePath());
    ASSERT_TRUE(saved.has_value());
    bool again = false;
    for (const LMServerDataRef& record : *saved)
        again = again || std::dynamic_pointer_cast<LMUIDescription>(record)->ViewTitle() == "Again";
    EXPECT_TRUE(again);
}

TEST_F(FetchManagerTest, MalformedAndGoneAnswersNeverCrashAndKeepNothing)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    NotificationLog log;
    const std::pair<const char*, std::string> answers[] = {
        {"truncated", R"({"meta": {"type": "uid)"},
        {"array", "[1, 2, 3]"},
        {"notype", R"({"meta": {"timestamp": 5}, "data": {"x": 1}})"},
        {"binary", std::string("\x00\xff\xfe{", 4)},
        {"badgroups", R"({"meta": {"type": "uidesc"}, "data": {"groups": {"0": 1}, "tabs": "x"}})"},
    };
    for (const auto& [name, body] : answers) {
        server_.SetAnswer(Path(name), 200, body);
        ASSERT_TRUE(FetchAndSettle(manager, Page(name))) << name;
    }
    // An answer that builds no record leaves the page as it was asked for:
    // kept without data and announced.
    for (const char* name : {"truncated", "array", "notype", "binary"}) {
        EXPECT_EQ(log.Statuses(Url(name)), std::vector<int>{1}) << name;
        const LMServerDataRef kept = manager.ServerDataForURL(Url(name));
        ASSERT_NE(kept, nullptr) << name;
        EXPECT_FALSE(kept->DataAvailable()) << name;
        EXPECT_EQ(std::dynamic_pointer_cast<LMUIDescription>(kept)->NumberOfGroups(), 0) << name;
    }
    const auto page = std::dynamic_pointer_cast<LMUIDescription>(manager.ServerDataForURL(Url("badgroups")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->NumberOfGroups(), 0);
    EXPECT_EQ(page->NumberOfTabs(), 0);
    EXPECT_TRUE(manager.FetchQueue().empty());

    // 410: every copy of the URL goes, silently; for a challenge start it is an answer.
    server_.SetAnswer(Path("gone.luid"), 200, PageEnvelope(""));
    ASSERT_TRUE(FetchAndSettle(manager, Page("gone.luid")));
    server_.SetAnswer(Path("gone.luid"), 410);
    ASSERT_TRUE(FetchAndSettle(manager, Page("gone.luid")));
    EXPECT_EQ(manager.ServerDataForURL(Url("gone.luid")), nullptr);
    EXPECT_EQ(log.Statuses(Url("gone.luid")), std::vector<int>{1});
    const std::string challenge = "challenge_start?challengeID=7";
    server_.SetAnswer(Path(challenge), 410, R"({"meta": {"type": "playerdata"}, "data": {"badge": 1}})");
    manager.QueueServerDataForFetch(Page(challenge), 100, 0);
    ASSERT_TRUE(RunMainQueueUntil([&] { return !log.Statuses(Url(challenge)).empty(); }));
    EXPECT_EQ(log.Statuses(Url(challenge)), std::vector<int>{1});
    EXPECT_NE(std::dynamic_pointer_cast<LMPlayerData>(manager.ServerDataForURL(Url(challenge))), nullptr);
    manager.StopFetching();
}

TEST_F(FetchManagerTest, TabPrefetchFollowsTheThemesCapabilities)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    server_.SetDefault(200, PageEnvelope(""));
    // No theme capability text: all five pages.
    manager.AttemptToPrefetchTabs();
    EXPECT_EQ(manager.FetchQueue().size(), 5u);
    ASSERT_TRUE(Idle(manager));
    manager.StopFetching();
    manager.ClearDataWithCompleteClean(true);

    sdk_.WriteThemePackage("caps_theme", "caps_theme",
                           {{"master.ltd", R"({"tablebackgroundcolor": "white"})"},
                            {"globalnav_portrait.ltd", R"({"items": [{"id": "challengestab"}]})"}});
    LMTheming& theming = LMTheming::SharedInstance();
    ASSERT_EQ(theming.SetCurrentTheme("caps_theme"), "caps_theme");
    ASSERT_TRUE(theming.ValidateTheme(nullptr));
    EXPECT_EQ(theming.ThemeCapsString(), std::optional<std::string>("challengestab"));
    manager.AttemptToPrefetchTabs();
    std::vector<std::string> queued;
    for (const LMServerDataRef& record : manager.FetchQueue())
        queued.push_back(record->Url().substr(server_.SocialRoot().size()));
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued,
              (std::vector<std::string>{"achievements.luid", "challenges.luid", "leaderboard.luid", "profile.luid"}));
    ASSERT_TRUE(Idle(manager));
    // A page fetched this run is not fetched again.
    const size_t before = server_.Count(std::string());
    manager.PrefetchURL(Url("profile.luid"));
    EXPECT_EQ(server_.Count(std::string()), before);
}

TEST_F(FetchManagerTest, TheSessionAndTheLoginHandlerHearTheResults)
{
    ASSERT_TRUE(StartSession());
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    NotificationLog log;
    server_.SetAnswer(Path("me.luid"), 200, PageEnvelope("update_user_data"));
    ASSERT_TRUE(FetchAndSettle(manager, Page("me.luid")));
    EXPECT_EQ(log.Statuses(Url("me.luid")), std::vector<int>{1});
    size_t updates = 0;
    for (const Notification& entry : log.Entries())
        updates += entry.name == "updateplayerinfo" ? 1 : 0;
    EXPECT_EQ(updates, 1u);
    // Status 2 (another copy still queued) asks for nothing.
    NotificationCenter::Default().Post(Url("me.luid"), &manager, {{"url", Url("me.luid")}, {"status", 2}});
    updates = 0;
    for (const Notification& entry : log.Entries())
        updates += entry.name == "updateplayerinfo" ? 1 : 0;
    EXPECT_EQ(updates, 1u);

    // The terms answer is the user's own: the terms page's post. A page
    // merely fetched with the text in its URL decides nothing.
    EXPECT_FALSE(LMLoginHandler::SharedInstance().IsUserTOSAccepted());
    server_.SetDefault(200, PageEnvelope(""));
    ASSERT_TRUE(FetchAndSettle(manager, Page("terms.luid?termsAccepted=true")));
    EXPECT_FALSE(LMLoginHandler::SharedInstance().IsUserTOSAccepted());
    const auto answer = [&](const std::string& name) {
        LMServerDataRef record = Page(name);
        record->SetPostData(std::string("answer=1"));
        manager.QueueServerDataForPost(record);
        return Idle(manager);
    };
    ASSERT_TRUE(answer("terms.luid?termsAccepted=true"));
    EXPECT_TRUE(LMLoginHandler::SharedInstance().IsUserTOSAccepted());
    ASSERT_TRUE(answer("terms.luid?termsAccepted=false"));
    EXPECT_FALSE(LMLoginHandler::SharedInstance().IsUserTOSAccepted());

    // An identity change stops the fetch queue and empties its caches.
    LMPrivateSession::SharedInstanceIfExists()->ActivateLumeretSetting(LMPrivateSession::SETTING_SPOOF_USER_ID,
                                                                       LMValue::String("someone-else"));
    EXPECT_EQ(manager.StatusForURL(Url("me.luid")), 0);
    EXPECT_FALSE(manager.IsFetching());
    EXPECT_TRUE(LMLoginHandler::SharedInstance().IsFirstUiActivationToday());
}

// Each broken answer: how often the host was asked in the run, and what the
// listeners heard. The first goes over a new connection, the others over one
// kept from an answered request before them.
TEST(FetchManagerBrokenAnswersTest, ABrokenAnswerIsRequestedOnceAndRestsInTheQueue)
{
    BreakingHttpServer server;
    ASSERT_GT(server.Port(), 0);
    SdkEnvironment sdk(server.BaseUrl());
    struct Case {
        const char* page;
        bool kept;  // an answered request first, on the connection the broken one reuses
        // Requests in the run, before any network change.
        size_t fewest;
        size_t most;
    };
    const Case cases[] = {
        {"drop", false, 1, 1},  // the connection ended without an answer
        // A kept connection that ends without an answer may have been closed
        // by the host as the request went out: the transport sends it once
        // more on a fresh connection, and no more (once only when the kept
        // connection had been idle long enough to be closed first).
        {"drop?after=kept", true, 1, 2},
        {"away", true, 1, 1},    // a redirect to another host
        {"cut404", true, 1, 1},  // a 404 whose body was cut short
    };
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    const std::string root = server.BaseUrl() + "/lite/";
    std::vector<LMServerDataRef> broken;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        NotificationLog log;
        if (c.kept) {
            auto kept = std::make_shared<LMUIDescription>(root + "kept-" + c.page, 100, 0);
            manager.QueueServerDataForFetch(kept, 100, 0);
            ASSERT_TRUE(RunMainQueueUntil([&] { return !kept->NetworkOpInProgress(); }));
            EXPECT_EQ(manager.StatusForURL(root + "kept-" + c.page), 1);
        }
        broken.push_back(std::make_shared<LMUIDescription>(root + c.page, 100, 0));
        manager.QueueServerDataForFetch(broken.back(), 100, 0);
        ASSERT_TRUE(RunMainQueueUntil([&] { return !broken.back()->NetworkOpInProgress(); }));
        EXPECT_GE(server.Count(std::string("/lite/") + c.page), c.fewest);
        EXPECT_LE(server.Count(std::string("/lite/") + c.page), c.most);
        // Heard once, with the URL's status (nothing cached), and resting in the queue.
        EXPECT_EQ(log.Statuses(root + c.page), std::vector<int>{0});
        EXPECT_EQ(manager.ServerDataForURL(root + c.page), broken.back());
        EXPECT_FALSE(broken.back()->NetworkOpInProgress());
    }
    // A network change lets the resting records try again, except the one
    // no network can deliver.
    manager.ReachabilityChanged();
    ASSERT_TRUE(RunMainQueueUntil([&] {
        for (const LMServerDataRef& record : broken)
            if (record->NetworkOpInProgress())
                return false;
        return true;
    }));
    EXPECT_GE(server.Count("/lite/drop"), 2u);
    EXPECT_EQ(server.Count("/lite/away"), 1u);
    EXPECT_EQ(server.Count("/lite/cut404"), 2u);
    // Queued again, it is asked again.
    manager.QueueServerDataForFetch(std::make_shared<LMUIDescription>(root + "away", 100, 0), 100, 0);
    ASSERT_TRUE(RunMainQueueUntil([&] { return !broken[2]->NetworkOpInProgress(); }));
    EXPECT_EQ(server.Count("/lite/away"), 2u);
}

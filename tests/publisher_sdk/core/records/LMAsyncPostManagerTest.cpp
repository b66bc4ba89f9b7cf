// The post queue against a local server that fails on demand: the retry and
// notification sequence of every record kind, the pass budget and the gates,
// 404 and 410 answers, the queue file across a restart (a waiting post is
// delivered once), posts with equal data, and the deferred writes.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMTimer.h"
#include "publisher_sdk/core/records/LMAnalyticData.h"
#include "publisher_sdk/core/records/LMAsyncPostManager.h"
#include "publisher_sdk/core/records/LMDeviceToken.h"
#include "publisher_sdk/core/records/LMNullPost.h"
#include "publisher_sdk/core/records/LMPlayerData.h"
#include "publisher_sdk/core/records/LMPostQueueFile.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class PostManagerTest : public RecordsTest {
protected:
    void SetUp() override
    {
        // The social UI was shown a moment ago: null posts may go.
        LMLoginHandler::SharedInstance().SetActivatedUiProxy(true);
    }

    std::string Url(const std::string& name) const { return server_.SocialRoot() + name; }
    std::string Path(const std::string& name) const { return "/lite/" + name; }

    // Runs the main queue until no post of the queue runs.
    static bool Idle(const LMAsyncPostManager& queue)
    {
        return RunMainQueueUntil([&queue] { return !queue.IsPostInProgress(); });
    }

    // The host's reachability changes (Wi-Fi and cellular in turn).
    void ChangeNetwork()
    {
        onCell_ = !onCell_;
        NetworkReachability::SetScriptedStatus(onCell_ ? NetworkReachability::REACHABLE_VIA_WWAN
                                                       : NetworkReachability::REACHABLE_VIA_WIFI);
    }

    static std::vector<std::string> SavedUrls()
    {
        std::vector<std::string> urls;
        if (const auto saved = LMAsyncPostManager::ReadSavedQueue(LMAsyncPostManager::SaveFilePath()))
            for (const LMServerDataRef& record : *saved)
                urls.push_back(record->Url());
        return urls;
    }

    bool onCell_ = false;
};

}  // namespace

TEST_F(PostManagerTest, EveryKindIsTriedTwiceThenRestsUntilTheNetworkChangesAndIsAnnouncedOnce)
{
    struct Kind {
        std::string name;
        LMServerDataRef record;
    };
    auto player = std::make_shared<LMPlayerData>(Url("player.luid"));
    player->SetGoods({{"gem", 3}});
    auto analytics = std::make_shared<LMAnalyticData>();
    analytics->SetUrl(Url("analytics.luid"));
    auto token = std::make_shared<LMDeviceToken>(std::string("\x0a\xbc\x00\xff", 4));
    token->SetUrl(server_.BaseUrl() + "/lumeret/apns_device_token.apns");
    std::vector<Kind> kinds = {{"null post", std::make_shared<LMNullPost>(Url("achievement_obtained?achievementID=a"))},
                               {"device token", token},
                               {"analytics", analytics},
                               {"player data", player}};
    ASSERT_TRUE(StartSession());  // analytics are always posted after a session start
    LMAsyncPostManager& queue = *LMPrivateSession::SharedInstanceIfExists()->PostManager();
    server_.SetDefault(500);
    for (Kind& kind : kinds) {
        NotificationLog log;
        const std::string url = kind.record->Url();
        const std::string path = url.substr(server_.BaseUrl().size());
        queue.ScheduleDataForPost(kind.record);
        ASSERT_TRUE(Idle(queue));
        EXPECT_EQ(server_.Count(path), 2u) << kind.name;
        EXPECT_EQ(log.Statuses(url), std::vector<int>{0}) << kind.name;
        EXPECT_EQ(kind.record->NetworkOpAttemptCount(), 2) << kind.name;

        // The network comes back: two more attempts; the server takes the second.
        server_.SetAnswer(path, 500);
        ChangeNetwork();
        ASSERT_TRUE(Idle(queue));
        EXPECT_EQ(server_.Count(path), 4u) << kind.name;
        server_.SetAnswer(path, 201);
        queue.RetryAllPosts();
        ASSERT_TRUE(Idle(queue));
        EXPECT_EQ(server_.Count(path), 5u) << kind.name;
        EXPECT_EQ(log.Statuses(url), (std::vector<int>{0, 0, 1})) << kind.name;
        EXPECT_FALSE(queue.IsWaitingForResponsesFromServer()) << kind.name;
    }
    const std::vector<RecordedRequest> requests = server_.Requests();
    const auto body = [&requests](const std::string& path) {
        for (const RecordedRequest& request : requests)
            if (request.path == path)
                return request.body;
        return std::string();
    };
    EXPECT_EQ(body("/lumeret/apns_device_token.apns"), "0abc00ff");
    EXPECT_EQ(body("/lite/player.luid"), R"({"goods":{"gem":3}})");
}

TEST_F(PostManagerTest, APassStartsTwoEligibleRecordsAndSkipsTheGatedOnes)
{
    LMAsyncPostManager queue;
    queue.StartPosting();
    // Gated: a null post before the social UI was shown, an analytics body
    // before the terms were accepted. They cost nothing; the others behind them go.
    LMLoginHandler::SharedInstance().SetActivatedUiProxy(false);
    auto held = std::make_shared<LMNullPost>(Url("held"));
    auto analytics = std::make_shared<LMAnalyticData>();
    analytics->SetUrl(Url("analytics"));
    queue.ScheduleDataForPost(held);
    queue.ScheduleDataForPost(analytics);
    std::vector<LMServerDataRef> posts;
    for (const char* name : {"one", "two", "three"}) {
        posts.push_back(std::make_shared<LMDeviceToken>(std::string("t")));
        posts.back()->SetUrl(Url(name));
        queue.ScheduleDataForPost(posts.back());
    }
    EXPECT_TRUE(posts[0]->NetworkOpInProgress());
    EXPECT_TRUE(posts[1]->NetworkOpInProgress());
    EXPECT_FALSE(posts[2]->NetworkOpInProgress());
    // The third starts when one of the two reports.
    ASSERT_TRUE(RunMainQueueUntil([&] { return posts[2]->NetworkOpInProgress() || server_.Count(Path("three")) > 0; }));
    ASSERT_TRUE(Idle(queue));
    EXPECT_EQ(server_.Count(Path("three")), 1u);
    EXPECT_EQ(server_.Count(Path("held")), 0u);
    EXPECT_EQ(server_.Count(Path("analytics")), 0u);
    EXPECT_EQ(queue.ServerDataArray().size(), 2u);

    // The UI last viewed more than a day ago still holds null posts back.
    LMLoginHandler::SharedInstance().SetActivatedUiProxy(true);
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    ASSERT_NE(session, nullptr);
    LMDataStore::SharedInstance().Dictionary()["lastviewedtime"] = LMValue::Double(LMClock::Now() - 1441.0 * 60.0);
    session->PostInitialisation();
    queue.RetryAllPosts();
    EXPECT_FALSE(held->NetworkOpInProgress());
    session->UpdateLumeretLastViewedTimestamp();
    queue.RetryAllPosts();
    ASSERT_TRUE(Idle(queue));
    EXPECT_EQ(server_.Count(Path("held")), 1u);
    // Analytics go once the terms are accepted (or when always posted).
    EXPECT_EQ(server_.Count(Path("analytics")), 0u);
    LMLoginHandler::SharedInstance().TosWereAccepted();
    queue.RetryAllPosts();
    EXPECT_TRUE(analytics->NetworkOpInProgress());
    ASSERT_TRUE(Idle(queue));
    EXPECT_EQ(server_.Count(Path("analytics")), 1u);
    EXPECT_FALSE(queue.IsWaitingForResponsesFromServer());
}

TEST_F(PostManagerTest, AUserWhoOptedOutSendsNoAnalytics)
{
    ASSERT_TRUE(StartSession());
    LMAsyncPostManager& queue = *LMPrivateSession::SharedInstanceIfExists()->PostManager();
    LMDataStore::SharedInstance().SetUserOptOut(true);
    auto analytics = std::make_shared<LMAnalyticData>();
    analytics->SetUrl(Url("analytics"));
    EXPECT_FALSE(analytics->PopulateWithCurrentData());
    EXPECT_TRUE(analytics->MainDataDictionary().empty());
    queue.ScheduleDataForPost(analytics);
    ASSERT_TRUE(Idle(queue));
    EXPECT_EQ(server_.Count(Path("analytics")), 0u);
    EXPECT_FALSE(queue.IsWaitingForResponsesFromServer());
}

TEST_F(PostManagerTest, NotFoundAndGoneAnswersEndTheRetriesAndGoneDropsTheUrl)
{
    LMAsyncPostManager queue;
    queue.StartPosting();
    NotificationLog log;
    // A 404 that breaks off: one attempt, announced at once.
    server_.SetAnswer(Path("lost"), 404, std::string(LMHttpClient::kMaxResponseBytes + 1, 'x'));
    auto lost = std::make_shared<LMNullPost>(Url("lost"));
    queue.ScheduleDataForPost(lost);
    ASSERT_TRUE(Idle(queue));
    EXPECT_EQ(server_.Count(Path("lost")), 1u);
    EXPECT_EQ(log.Statuses(Url("lost")), std::vector<int>{0});
    EXPECT_EQ(queue.ServerDataArray().size(), 1u);

    // 410: the record and every other queued one of its URL leave; no
    // announcement, since it was the first attempt.
    server_.SetAnswer(Path("gone"), 410);
    queue.StopPosting();
    auto first = std::make_shared<LMNullPost>(Url("gone"));
    auto second = std::make_shared<LMNullPost>(Url("gone"));
    queue.ScheduleDataForPost(first);
    queue.ScheduleDataForPost(second);
    second->SetNetworkOpAttemptCount(2);  // resting: only the first goes out
    queue.StartPosting();
    ASSERT_TRUE(Idle(queue));
    EXPECT_EQ(server_.Count(Path("gone")), 1u);
    EXPECT_TRUE(log.Statuses(Url("gone")).empty());
    ASSERT_EQ(queue.ServerDataArray().size(), 1u);
    EXPECT_EQ(queue.ServerDataArray()[0], lost);
}

TEST_F(PostManagerTest, TwoPostsWithEqualDataAreBothDelivered)
{
    LMAsyncPostManager queue;
    queue.StartPosting();
    NotificationLog log;
    std::vector<LMServerDataRef> posts;
    for (int i = 0; i < 2; ++i) {
        auto player = std::make_shared<LMPlayerData>(Url("player.luid"));
        player->SetBalances({{"coins", 10}});
        posts.push_back(player);
        queue.ScheduleDataForPost(player);
    }
    ASSERT_TRUE(posts[0]->IsEqual(*posts[1]));
    ASSERT_TRUE(RunMainQueueUntil([&] { return !queue.IsWaitingForResponsesFromServer(); }));
    EXPECT_EQ(server_.Count(Path("player.luid")), 2u);
    EXPECT_EQ(log.Statuses(Url("player.luid")), (std::vector<int>{1, 1}));
}

TEST_F(PostManagerTest, AWaitingPostSurvivesARestartAndIsDeliveredOnce)
{
    server_.SetDefault(503);
    auto report = std::make_shared<LMNullPost>(Url("achievement_obtained?achievementID=kept"));
    auto token = std::make_shared<LMDeviceToken>(std::string("t"));
    token->SetUrl(Url("apns_device_token.apns"));
    {
        LMAsyncPostManager queue;
        queue.StopPosting();
        queue.ScheduleDataForPost(report);
        queue.ScheduleDataForPost(token);
        // On disk at once, before any write was merged.
        EXPECT_EQ(SavedUrls(), (std::vector<std::string>{report->Url(), token->Url()}));
        queue.StartPosting();
        ASSERT_TRUE(Idle(queue));
        EXPECT_EQ(server_.Count(Path("achievement_obtained?achievementID=kept")), 2u);
    }
    // The next launch: the device token is gone, the null post goes out once.
    server_.SetDefault(200);
    {
        LMAsyncPostManager queue;
        ASSERT_EQ(queue.ServerDataArray().size(), 1u);
        EXPECT_EQ(queue.ServerDataArray()[0]->Url(), report->Url());
        EXPECT_EQ(queue.ServerDataArray()[0]->NetworkOpAttemptCount(), 0);
        queue.StartPosting();
        ASSERT_TRUE(Idle(queue));
        EXPECT_FALSE(queue.IsWaitingForResponsesFromServer());
    }
    {
        LMAsyncPostManager queue;
        queue.StartPosting();
        EXPECT_FALSE(queue.IsWaitingForResponsesFromServer());
    }
    EXPECT_EQ(server_.Count(Path("achievement_obtained?achievementID=kept")), 3u);
    EXPECT_EQ(server_.Count(Path("apns_device_token.apns")), 2u);
    EXPECT_TRUE(SavedUrls().empty());
}

TEST_F(PostManagerTest, ChangesAreWrittenOnceAfterTheDelayAndScheduledPostsAtOnce)
{
    LMAsyncPostManager queue;
    EXPECT_FALSE(queue.IsWritePending());
    queue.StopPosting();
    auto report = std::make_shared<LMNullPost>(Url("r"));
    queue.ScheduleDataForPost(report);
    EXPECT_EQ(SavedUrls(), std::vector<std::string>{report->Url()});
    // Removing it is a change the next deferred write carries.
    queue.RemoveServerDataFromManagerWithUrl(report->Url());
    queue.RetryAllPosts();
    EXPECT_TRUE(queue.IsWritePending());
    queue.RetryAllPosts();  // merged into the pending write
    EXPECT_EQ(SavedUrls(), std::vector<std::string>{report->Url()});
    LMTimer::FireAllNow();
    MainQueue::Shared().RunPending();
    queue.WaitForWrites();
    EXPECT_FALSE(queue.IsWritePending());
    EXPECT_TRUE(SavedUrls().empty());
    EXPECT_EQ(LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "PostManager_haveSeenGlobalNews"),
              LMValue::Bool(false));
}

TEST_F(PostManagerTest, ClearingByPartialUrlLeavesRunningPostsAndTheProfilePageMarksTheNewsSeen)
{
    LMAsyncPostManager queue;
    queue.StartPosting();
    auto running = std::make_shared<LMNullPost>(Url("achievement_obtained?achievementID=a1&value=1"));
    queue.ScheduleDataForPost(running);
    queue.StopPosting();
    auto waiting = std::make_shared<LMNullPost>(Url("achievement_obtained?achievementID=a1&value=0"));
    auto other = std::make_shared<LMNullPost>(Url("achievement_obtained?achievementID=b2&value=1"));
    queue.ScheduleDataForPost(waiting);
    queue.ScheduleDataForPost(other);
    ASSERT_TRUE(running->NetworkOpInProgress());
    queue.ClearPostsWithPartialUrlString("achievementID=a1");
    ASSERT_EQ(queue.ServerDataArray().size(), 2u);
    EXPECT_EQ(queue.ServerDataArray()[0], running);
    EXPECT_EQ(queue.ServerDataArray()[1], other);

    EXPECT_FALSE(queue.HaveSeenGlobalNews());
    NotificationCenter::Default().Post(Url("profile.luid"), nullptr, {{"url", Url("profile.luid")}, {"status", 2}});
    EXPECT_FALSE(queue.HaveSeenGlobalNews());
    NotificationCenter::Default().Post(Url("profile.luid"), nullptr, {{"url", Url("profile.luid")}, {"status", 1}});
    EXPECT_TRUE(queue.HaveSeenGlobalNews());
    ASSERT_TRUE(Idle(queue));
}

TEST_F(PostManagerTest, AvoidingBackgroundActivityHoldsTheQueueUntilItIsTurnedOff)
{
    ASSERT_TRUE(StartSession());
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    LMAsyncPostManager& queue = *session->PostManager();
    session->ActivateLumeretSetting(LMPrivateSession::SETTING_AVOID_BACKGROUND_ACTIVITY, LMValue::String("YES"));
    auto report = std::make_shared<LMNullPost>(Url("held"));
    queue.ScheduleDataForPost(report);
    EXPECT_FALSE(report->NetworkOpInProgress());
    session->DisableAvoidBackgroundActivity();
    EXPECT_TRUE(report->NetworkOpInProgress());
    ASSERT_TRUE(Idle(queue));
    EXPECT_EQ(server_.Count(Path("held")), 1u);
}

// No pass or launch can deliver a post redirected to another host or answered
// beyond the cap: it ends as failed at once. A delivered post leaves the queue
// file at once, so a process that ends within the write delay does not post
// it again.
TEST_F(PostManagerTest, UndeliverablePostsEndAsFailedAndDeliveredOnesLeaveTheFileAtOnce)
{
    LMAsyncPostManager queue;
    queue.StopPosting();
    NotificationLog log;
    server_.SetAnswer(Path("moved"), 302, "", "http://localhost:9/elsewhere");
    server_.SetAnswer(Path("huge"), 200, std::string(LMHttpClient::kMaxResponseBytes + 1, 'x'));
    auto moved = std::make_shared<LMNullPost>(Url("moved"));
    auto huge = std::make_shared<LMNullPost>(Url("huge"));
    auto fine = std::make_shared<LMNullPost>(Url("fine"));
    queue.ScheduleDataForPost(moved);
    queue.ScheduleDataForPost(huge);
    queue.ScheduleDataForPost(fine);
    EXPECT_EQ(SavedUrls().size(), 3u);
    queue.StartPosting();
    ASSERT_TRUE(RunMainQueueUntil([&] { return queue.ServerDataArray().empty() && !queue.IsPostInProgress(); }));
    EXPECT_EQ(server_.Count(Path("moved")), 1u) << "tried once, not again";
    EXPECT_EQ(server_.Count(Path("huge")), 1u);
    EXPECT_EQ(log.Statuses(Url("moved")), std::vector<int>{0});
    EXPECT_EQ(log.Statuses(Url("huge")), std::vector<int>{0});
    EXPECT_EQ(log.Statuses(Url("fine")), std::vector<int>{1});
    // No timer has fired: the file was written as the records left.
    EXPECT_TRUE(SavedUrls().empty());
}

// One slow answer holds no other post back: the second exchange reaches the
// server while the first still waits for its answer.
TEST(PostManagerConcurrencyTest, ASlowAnswerHoldsNoOtherPostBack)
{
    std::mutex lock;
    std::condition_variable changed;
    bool fastArrived = false;
    bool fastSeenWhileSlowWaited = false;
    LocalHttpServer server([&](const RecordedRequest& request, ServerAnswer& answer) {
        std::unique_lock<std::mutex> guard(lock);
        if (request.path.find("fast") != std::string::npos) {
            fastArrived = true;
            changed.notify_all();
        } else {
            // The bound only ends a failing run; a passing one never waits it out.
            fastSeenWhileSlowWaited = changed.wait_for(guard, std::chrono::seconds(20), [&] { return fastArrived; });
        }
        answer.body = "{}";
    });
    SdkEnvironment sdk(server.BaseUrl());
    LMLoginHandler::SharedInstance().SetActivatedUiProxy(true);
    LMAsyncPostManager queue;
    queue.StopPosting();
    queue.ScheduleDataForPost(std::make_shared<LMNullPost>(server.BaseUrl() + "/lite/slow"));
    queue.ScheduleDataForPost(std::make_shared<LMNullPost>(server.BaseUrl() + "/lite/fast"));
    queue.StartPosting();
    ASSERT_TRUE(RunMainQueueUntil([&] { return queue.ServerDataArray().empty() && !queue.IsPostInProgress(); }, 60.0));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(fastSeenWhileSlowWaited);
}

// Two queues on one documents folder (two processes): a record goes out only
// under a claim in the shared file. While one queue's post of it runs, the
// other leaves it alone; once delivered it leaves the file and, at the other
// queue's next look, that queue too: the host sees it once.
TEST(PostManagerSharedQueueTest, ARecordClaimedByOneQueueIsSentByItAloneAndLeavesTheOther)
{
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false;
    bool answer = false;
    LocalHttpServer server([&](const RecordedRequest&, ServerAnswer& reply) {
        std::unique_lock<std::mutex> guard(lock);
        arrived = true;
        changed.notify_all();
        // The bound only ends a failing run; a passing one never waits it out.
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return answer; });
        reply.body = "{}";
    });
    SdkEnvironment sdk(server.BaseUrl());
    LMLoginHandler::SharedInstance().SetActivatedUiProxy(true);
    const std::string url = server.BaseUrl() + "/lite/achievement_obtained?achievementID=once";
    auto sender = std::make_unique<LMAsyncPostManager>();
    sender->StopPosting();
    sender->ScheduleDataForPost(std::make_shared<LMNullPost>(url));
    LMAsyncPostManager other;  // read the record at its start, as a second process does
    ASSERT_EQ(other.ServerDataArray().size(), 1u);

    sender->StartPosting();
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return arrived; }));
    }
    ASSERT_EQ(sender->SharedFile().OwnClaims().size(), 1u);
    other.StartPosting();
    EXPECT_FALSE(other.IsPostInProgress()) << "the other queue sent a record claimed by the first";
    EXPECT_EQ(other.ServerDataArray().size(), 1u) << "still in the file: it waits";
    {
        std::lock_guard<std::mutex> guard(lock);
        answer = true;
        changed.notify_all();
    }
    ASSERT_TRUE(RunMainQueueUntil([&] { return sender->ServerDataArray().empty(); }));
    EXPECT_TRUE(LMAsyncPostManager::ReadSavedQueue(LMAsyncPostManager::SaveFilePath())->empty());
    EXPECT_TRUE(LMPostQueueFile::ReadClaims(sender->SharedFile().ClaimsPath()).empty());
    // The other queue looks again a second later: the record left the file.
    LMTimer::FireAllNow();
    ASSERT_TRUE(RunMainQueueUntil([&] { return other.ServerDataArray().empty(); }));
    EXPECT_EQ(server.Requests().size(), 1u);
    sender.reset();
}

// A claim whose process is gone, or that is older than any exchange lasts,
// no longer holds its record: the next queue sends it; a fresh claim of a
// live process does hold it.
TEST(PostManagerSharedQueueTest, AStaleClaimLeavesTheRecordToTheNextQueue)
{
    LocalHttpServer server([](const RecordedRequest&, ServerAnswer& reply) { reply.body = "{}"; });
    SdkEnvironment sdk(server.BaseUrl());
    LMLoginHandler::SharedInstance().SetActivatedUiProxy(true);
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const double now = double(std::time(nullptr));
    const struct {
        const char* kind;
        long long pid;
        double time;
        bool sent;
    } kCases[] = {
        {"a live process's fresh claim", (long long)getppid(), now, false},
        {"a process that is gone", (long long)gone, now, true},
        {"a live process's claim older than any exchange", (long long)getppid(),
         now - LMPostQueueFile::kStaleClaimSeconds - 60.0, true},
    };
    int expectedRequests = 0;
    for (const auto& claim : kCases) {
        SCOPED_TRACE(claim.kind);
        const std::string url = server.BaseUrl() + "/lite/r?case=" + std::to_string(&claim - kCases);
        std::string archive;
        {
            LMAsyncPostManager writer;
            writer.StopPosting();
            auto record = std::make_shared<LMNullPost>(url);
            writer.ScheduleDataForPost(record);
            const auto saved = LMAsyncPostManager::ReadSavedQueue(LMAsyncPostManager::SaveFilePath());
            ASSERT_TRUE(saved && saved->size() == 1);
            archive = LMAbstractServerData::ArchivedRecords({(*saved)[0]});
        }
        const nlohmann::json claims = nlohmann::json::array(
            {{{"record", archive}, {"owner", "elsewhere"}, {"pid", claim.pid}, {"time", claim.time}}});
        testsupport::WriteHostFile(LMAsyncPostManager::SaveFilePath() + ".claims", claims.dump());

        LMAsyncPostManager queue;
        queue.StartPosting();
        ASSERT_TRUE(RunMainQueueUntil([&] { return !queue.IsPostInProgress(); }));
        expectedRequests += claim.sent ? 1 : 0;
        EXPECT_EQ(server.Requests().size(), size_t(expectedRequests));
        EXPECT_EQ(queue.ServerDataArray().empty(), claim.sent);
        queue.ClearData();
        queue.WriteNow();
        std::remove((LMAsyncPostManager::SaveFilePath() + ".claims").c_str());
    }
}

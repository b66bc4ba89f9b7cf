/*
 * Checks that queued requests reach their host at least once across failures, restarts and network
 * changes. FireAndForgetManager writes each accepted request to the store, sends it, and removes
 * it on an answer or when it gives up. A new manager on the same store sends what was left.
 * Delivery is announced through NotificationCenter under the request's full URL, which is how
 * tests see it. Gates hold a request at the host to catch the state while it is under way.
 */
#include "OffersTestSupport.h"

#include "publisher_sdk/core/LocalHttpServer.h"

#include "publisher_sdk/offers/FireAndForget.h"

#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

constexpr const char* kStoreId = "OffersPrivateSession_DataStore";

// The requests the store file holds now (as the next launch reads them).
std::vector<FireAndForgetRequestRef> StoredRequests()
{
    // Opens a store of its own and so sees what has reached the file. A test whose store is still
    // open calls Flush first.
    DataStore file(kStoreId);
    return FireAndForgetManager::RequestsFromStoredValue(file.Get(FireAndForgetManager::kStoreKey));
}

class FireAndForgetTest : public ::testing::Test {
protected:
    void SetUp() override { FireAndForgetManager::RegisterArchiveClasses(); }

    // Counts delivered notices of one address.
    struct Delivered {
        // The observer is registered under this object's address and removed by the destructor, so
        // it has to stay in place and in scope while notices are expected.
        explicit Delivered(const std::string& url)
        {
            NotificationCenter::Default().AddObserver(this, url, nullptr, [this](const Notification& n) {
                ++count;
                info = n.userInfo;
            });
        }
        ~Delivered() { NotificationCenter::Default().RemoveObserver(this); }
        // A count, not a flag, so that a second delivery of the same request would show.
        int count = 0;
        nlohmann::json info;
    };

    OffersEnvironment sdk;
    std::atomic<int> status{200};
    std::string body;
};

TEST_F(FireAndForgetTest, ARequestQueuedWhileTheHostIsDownIsDeliveredAfterARestart)
{
    // A port that nothing listens on until the host comes back.
    int port = 0;
    {
        // The probe finds a free port and gives it up at the end of its scope, so the connection
        // below is refused.
        LocalHttpServer probe(nullptr);
        port = probe.Port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/t/ping";
    {
        DataStore store(kStoreId);
        FireAndForgetManager queue(store, nullptr);
        ASSERT_TRUE(queue.GetUrl(url, {{"event", "start up"}}));
        // Waits for the failed attempt to end; until then the request would also be listed as
        // queued.
        ASSERT_TRUE(PumpUntil([&] { return queue.RequestsUnderWay() == 0; }));
        ASSERT_EQ(queue.Requests().size(), 1u);
        // A host that cannot be reached does not use up a retry, unlike a server error.
        EXPECT_EQ(queue.Requests()[0]->RetryCount(), 0);
    }
    ASSERT_EQ(StoredRequests().size(), 1u);

    // Has to get the same port again, because the stored request carries it in its URL.
    LocalHttpServer host([](const RecordedRequest&, ServerAnswer& a) { a.body = "ok"; }, port);
    ASSERT_EQ(host.Port(), port);
    // The notice name includes the escaped parameters: "start up" becomes "start%20up". It is
    // registered before the queue exists, so that an early delivery is not missed.
    Delivered delivered(url + "?event=start%20up");
    DataStore store(kStoreId);
    // Making the manager is enough to send the stored request; no GetUrl is called here.
    FireAndForgetManager queue(store, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return delivered.count == 1; }));
    EXPECT_TRUE(queue.Requests().empty());
    EXPECT_EQ(delivered.info.value("status", 0), 200);
    EXPECT_EQ(delivered.info.value("body", ""), "ok");
    ASSERT_EQ(host.Requests().size(), 1u);
    EXPECT_EQ(host.Requests()[0].path, "/t/ping?event=start%20up");
    // The removal is written in the background, so the file is read only after this.
    store.Flush();
    EXPECT_TRUE(StoredRequests().empty());
}

TEST_F(FireAndForgetTest, ARequestUnderWayAtExitIsKeptAndSentOnTheNextLaunch)
{
    Gate gate;
    // Read by the host's handler and changed by the test, hence atomic.
    std::atomic<bool> holding{true};
    LocalHttpServer host([&](const RecordedRequest&, ServerAnswer&) {
        if (holding)
            gate.Pass();
    });
    // Declared after the host and so destroyed before it: the gate opens even when an assertion
    // leaves the test early, and no handler stays held while the host shuts down.
    OpenGateAtEnd openAtEnd{gate};
    const std::string url = host.BaseUrl() + "/t/event";
    {
        DataStore store(kStoreId);
        FireAndForgetManager queue(store, nullptr);
        ASSERT_TRUE(queue.GetUrl(url));
        // Returns once the request stands at the gate, which proves that it was sent and has no
        // answer yet.
        ASSERT_TRUE(gate.WaitForWaiting(1));
        // Kept as soon as it was queued, before any answer.
        store.Flush();
        const auto stored = StoredRequests();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]->FullUrl(), url);
        // The program ends here with the request still under way.
    }
    // Cleared before the gate opens, so that the request sent again passes straight through.
    holding = false;
    gate.Open();
    Delivered delivered(url);
    DataStore store(kStoreId);
    FireAndForgetManager queue(store, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return delivered.count == 1; }));
    // The host set no body, and the notice carries that as null and not as a missing key.
    EXPECT_EQ(delivered.info["body"], nullptr);
    EXPECT_TRUE(queue.Requests().empty());
}

TEST_F(FireAndForgetTest, ServerErrorsAreRetriedOnReachabilityUntilGivenUpWhileOtherAnswersDeliver)
{
    std::atomic<int> fails{0};
    LocalHttpServer host([&](const RecordedRequest& r, ServerAnswer& a) {
        if (r.path.rfind("/t/broken", 0) == 0) {
            ++fails;
            a.status = 503;
        } else {
            a.status = 404;
        }
    });
    DataStore store(kStoreId);
    // The third argument names the host whose reachability the queue follows; changes of it
    // trigger the retries below.
    FireAndForgetManager queue(store, nullptr, "127.0.0.1");
    Delivered missing(host.BaseUrl() + "/t/missing");
    ASSERT_TRUE(queue.GetUrl(host.BaseUrl() + "/t/missing", {}));
    ASSERT_TRUE(queue.GetUrl(host.BaseUrl() + "/t/broken"));
    // Both first attempts are over: the 404 was delivered and the 503 counted as one failure, with
    // its request kept.
    ASSERT_TRUE(PumpUntil([&] { return queue.RequestsUnderWay() == 0 && missing.count == 1; }));
    // A 4xx answer is delivered.
    EXPECT_EQ(missing.info.value("status", 0), 404);
    // The first attempt made one failure, so retry 1 ends with 2, retry 2 with 3 and retry 3 with
    // 4. After the third retry the request is dropped.
    for (int retry = 1; retry <= 3; ++retry) {
        SCOPED_TRACE(retry);
        ASSERT_EQ(queue.Requests().size(), 1u);
        // Losing the network sends nothing; getting it back sends the kept request.
        NetworkReachability::SetScriptedStatus(NetworkReachability::NOT_REACHABLE);
        EXPECT_EQ(queue.RequestsUnderWay(), 0u);
        NetworkReachability::SetScriptedStatus(NetworkReachability::REACHABLE_VIA_WIFI);
        // Both conditions are needed: nothing is under way before the retry starts, so the first
        // alone could be true too early.
        ASSERT_TRUE(PumpUntil([&] { return queue.RequestsUnderWay() == 0 && fails == retry + 1; }));
    }
    EXPECT_TRUE(queue.Requests().empty());
    // One first attempt and three retries.
    EXPECT_EQ(fails.load(), 4);
    store.Flush();
    EXPECT_TRUE(StoredRequests().empty());
}

TEST_F(FireAndForgetTest, AReachabilityChangeDoesNotSendARequestUnderWayTwice)
{
    Gate gate;
    LocalHttpServer host([&](const RecordedRequest&, ServerAnswer&) { gate.Pass(); });
    OpenGateAtEnd openAtEnd{gate};
    DataStore store(kStoreId);
    FireAndForgetManager queue(store, nullptr, "127.0.0.1");
    ASSERT_TRUE(queue.GetUrl(host.BaseUrl() + "/t/once"));
    // The request must be at the host before the network changes; otherwise the changes could come
    // before it was sent.
    ASSERT_TRUE(gate.WaitForWaiting(1));
    for (int change = 0; change < 2; ++change) {
        NetworkReachability::SetScriptedStatus(NetworkReachability::NOT_REACHABLE);
        NetworkReachability::SetScriptedStatus(NetworkReachability::REACHABLE_VIA_WIFI);
    }
    // Handles what the changes have queued while the request is still held; a second send would
    // start here at the latest.
    MainQueue::Shared().RunPending();
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return queue.Requests().empty(); }));
    // Counted after the queue has emptied, so one request means that neither change sent a copy.
    EXPECT_EQ(host.Requests().size(), 1u);
}

TEST_F(FireAndForgetTest, StoredRequestsAreCheckedWhenRead)
{
    // Builds the item from a class name and plain fields, so that a row can hold values a real
    // request would not have.
    auto object = [](LMDictionary fields) {
        return LMValue::Object(std::make_shared<LMUnknownArchivedObject>("FireAndForgetHTTP", std::move(fields)));
    };
    auto fields = [](const char* base, const char* path, LMValue retries) {
        LMDictionary d{{"urlBase", LMValue::String(base)}, {"urlPath", LMValue::String(path)}};
        // A nil count leaves the key out altogether, which is the "no retry count" row.
        if (!retries.IsNil())
            d["retryCount"] = retries;
        return d;
    };
    struct Case {
        const char* name;
        LMValue item;
        bool kept;
    };
    // A missing retry count is accepted, but one of the wrong type or past the limit drops the
    // item. The address needs an http or https base and a path that starts with a slash and has no
    // line break. The class name counts as well: good fields under "Other" are dropped.
    const Case cases[] = {
        {"plain", object(fields("https://t.example/a/", "/ping?x=1", LMValue::Int(2))), true},
        {"no retry count", object(fields("https://t.example/a/", "/ping", LMValue())), true},
        {"given up", object(fields("https://t.example/a/", "/ping", LMValue::Int(9))), false},
        {"retry count text", object(fields("https://t.example/a/", "/ping", LMValue::String("1"))), false},
        {"not http", object(fields("file:///etc/", "/passwd", LMValue())), false},
        {"path without slash", object(fields("https://t.example/", "ping", LMValue())), false},
        {"line break in path", object(fields("https://t.example/", "/p\r\nX-Evil: 1", LMValue())), false},
        {"other class",
         LMValue::Object(std::make_shared<LMUnknownArchivedObject>("Other", fields("https://t/", "/p", LMValue()))),
         false},
        {"not an object", LMValue::String("https://t.example/ping"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One item to a list, so the resulting size says whether that item was kept.
        auto list = std::make_shared<LMArray>(LMArray{c.item});
        EXPECT_EQ(FireAndForgetManager::RequestsFromStoredValue(LMValue::Array(list)).size(), c.kept ? 1u : 0u);
    }
    // A set that is no list starts an empty queue; a long one is cut.
    EXPECT_TRUE(FireAndForgetManager::RequestsFromStoredValue(LMValue::String("x")).empty());
    // Copies of the "plain" row, which is valid, so the ten missing from the result were cut for
    // the length alone.
    auto many = std::make_shared<LMArray>(FireAndForgetManager::kMaxQueued + 10, cases[0].item);
    EXPECT_EQ(FireAndForgetManager::RequestsFromStoredValue(LMValue::Array(many)).size(),
              FireAndForgetManager::kMaxQueued);
    // The archive form reads back as the same requests.
    auto one = std::make_shared<FireAndForgetRequest>("https://t.example/a/", "/ping", 1);
    const std::string bytes =
        LMKeyedArchive::ArchivedData(LMValue::Array(std::make_shared<LMArray>(LMArray{LMValue::Object(one)})));
    LMValue read;
    ASSERT_TRUE(LMKeyedArchive::UnarchiveData(bytes, read));
    const auto requests = FireAndForgetManager::RequestsFromStoredValue(read);
    ASSERT_EQ(requests.size(), 1u);
    // The base ends in a slash and the path starts with one; they are joined with a single slash.
    EXPECT_EQ(requests[0]->FullUrl(), "https://t.example/a/ping");
    EXPECT_EQ(requests[0]->RetryCount(), 1);
}

}  // namespace

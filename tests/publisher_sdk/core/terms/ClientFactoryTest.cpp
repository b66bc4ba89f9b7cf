/*
 * Exercises ClientFactory on a scratch SDK: how it makes and keeps a user id, splits a URL into
 * root and relative path, shares one RestClient per root, and caches answers. The DataStore handed
 * to a factory holds the user id and the cached answers, so a new factory on the same store picks
 * up both. Tests with traffic talk to a LocalHttpServer, and answers reach their callbacks only
 * while the main queue is pumped.
 */
#include "publisher_sdk/core/LocalHttpServer.h"
#include "publisher_sdk/core/SdkTestSupport.h"

#include "publisher_sdk/core/terms/ClientFactory.h"
#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Counts the hooks and marks each client it sets up.
class CountingFactory : public ClientFactory {
public:
    using ClientFactory::ClientFactory;
    // The factory calls this hook when it makes a client, not for each request. The header set
    // here then travels with the client's requests, which lets a test see on the server that the
    // set-up took effect.
    void SetCommonAttributesForClient(RestClient& client) override
    {
        ++attributeCalls;
        client.SetValueForHTTPHeaderField("factory", "x-lumeret-test");
    }
    void SetCommonCachePolicyForClient(RestClient&) override { ++cachePolicyCalls; }
    int attributeCalls = 0;
    int cachePolicyCalls = 0;
};

class ClientFactoryTest : public ::testing::Test {
protected:
    SdkEnvironment sdk;
};

TEST_F(ClientFactoryTest, TheUserIdIsMadeOncePerStoreAndAnEmptyOneIsReplaced)
{
    // Lives outside the store scopes below so that the id from the first store can be compared
    // with the later ones.
    std::string first;
    {
        // The store must go out of scope before the next one opens the same id, because its end
        // waits for the writer and so puts the id in the file.
        DataStore store("ClientFactoryTest_Store");
        ClientFactory factory("https://terms.lumeret.test", store);
        first = factory.UserID();
        // Asserted, not just expected: the substr calls below throw on a string that is too short.
        ASSERT_EQ(first.size(), 36u);
        EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << first;
        // 32 hex digits and 4 hyphens make the 36 characters. In the 8-4-4-4-12 grouping the
        // hyphens stand at offsets 8, 13, 18 and 23.
        EXPECT_EQ(first.substr(8, 1) + first.substr(13, 1) + first.substr(18, 1) + first.substr(23, 1), "----");
    }
    {
        DataStore store("ClientFactoryTest_Store");
        ClientFactory factory("https://terms.lumeret.test", store);
        EXPECT_EQ(factory.UserID(), first);
        store.Set(ClientFactory::kUserIdKey, LMValue::String(""));
        // The waiting form puts the emptied id on disk before the scope ends, so the next store is
        // certain to load it.
        store.WriteToFileAndWait(true);
    }
    std::string replaced;
    {
        DataStore store("ClientFactoryTest_Store");
        ClientFactory factory("https://terms.lumeret.test", store);
        replaced = factory.UserID();
        EXPECT_EQ(replaced.size(), 36u);
        EXPECT_NE(replaced, first);
    }
    // The store's writer has finished with it: the file holds the new id.
    DataStore reread("ClientFactoryTest_Store");
    EXPECT_EQ(reread.Get(ClientFactory::kUserIdKey).AsString(), replaced);
}

TEST_F(ClientFactoryTest, UrlsSplitIntoTheirRootAndEscapedRelativePath)
{
    DataStore store("");
    ClientFactory factory("https://base.lumeret.test", store);
    struct Case {
        const char* url;
        const char* root;
        const char* relative;
    };
    // A trailing bare "?" is dropped, but a real query stays with the path. A root alone gets the
    // path "/" and comes back in lower case. Escapes already present are kept, so "%20" does not
    // turn into "%2520". A scheme other than http or https counts as a relative path, as the ftp
    // row shows.
    const Case cases[] = {
        {"https://img.lumeret.test/offers/a.png", "https://img.lumeret.test", "/offers/a.png"},
        {"https://img.lumeret.test/offers/a.png?size=2&v=1", "https://img.lumeret.test", "/offers/a.png?size=2&v=1"},
        {"https://img.lumeret.test/offers/a.png?", "https://img.lumeret.test", "/offers/a.png"},
        {"http://127.0.0.1:8080/x/y?q=1", "http://127.0.0.1:8080", "/x/y?q=1"},
        {"HTTPS://Img.Lumeret.Test", "https://img.lumeret.test", "/"},
        // A path whose text changes under escaping still finds its root.
        {"https://img.lumeret.test/my offers/\xc3\xa9t\xc3\xa9.png", "https://img.lumeret.test",
         "/my%20offers/%C3%A9t%C3%A9.png"},
        {"https://img.lumeret.test/a%20b", "https://img.lumeret.test", "/a%20b"},
        // No absolute URL: a path on the factory's own root.
        {"offers/list.json", "https://base.lumeret.test", "offers/list.json"},
        {"ftp://files.lumeret.test/a", "https://base.lumeret.test", "ftp://files.lumeret.test/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The relative path depends on the URL alone, so this is static. The root needs an
        // instance, since a URL without its own root falls back to the factory's.
        EXPECT_EQ(ClientFactory::RelativePathForUrlString(c.url), c.relative);
        EXPECT_EQ(factory.DomainForUrlString(c.url), c.root);
    }
    // With a chosen relative path: its last occurrence comes out.
    EXPECT_EQ(factory.DomainForUrlString("https://h.test/a/b/a/b", "/a/b"), "https://h.test/a/b");
    // Taking "/a" off leaves the bare root.
    EXPECT_EQ(factory.DomainForUrlString("https://h.test/a", "/a"), "https://h.test");
    // Here the relative path is the whole URL. Nothing is left once it is removed, so the
    // factory's own root is used.
    EXPECT_EQ(factory.DomainForUrlString("https://h.test/a", "https://h.test/a"), "https://base.lumeret.test");
    // A relative path that does not occur in the URL leaves it unchanged.
    EXPECT_EQ(factory.DomainForUrlString("https://h.test/a", "/zzz"), "https://h.test/a");
}

TEST_F(ClientFactoryTest, OneClientPerRootSetUpOnceAndRequestsGoToRootPlusPath)
{
    LocalHttpServer server{[](const RecordedRequest&, ServerAnswer& answer) { answer.body = "{}"; }};
    DataStore store("");
    CountingFactory factory("https://base.lumeret.test", store);
    RestClient& first = factory.ClientForUrlString(server.BaseUrl() + "/a.png");
    RestClient& second = factory.ClientForUrlString(server.BaseUrl() + "/b/c.png?v=2");
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.BaseUrl(), server.BaseUrl());
    // Asking for a client sends nothing, so this root needs no server. It is the second root seen,
    // which is why both hooks stand at 2 below.
    EXPECT_NE(&factory.ClientForUrlString("https://other.lumeret.test/a.png"), &first);
    EXPECT_EQ(factory.attributeCalls, 2);
    EXPECT_EQ(factory.cachePolicyCalls, 2);

    std::optional<RestClient::Response> answer;
    // The space is given unescaped on purpose; the recorded path below must show it as "%20", with
    // the query intact.
    factory.RequestForUrlString(server.BaseUrl() + "/b/c d.png?v=2",
                                [&answer](const RestClient::Response& response) { answer = response; });
    // Up to 500 short waits, ended early by the answer. RunPending is reached only when
    // WaitForWork reports work, and it is what runs the callback.
    for (int i = 0; i < 500 && !answer; ++i)
        MainQueue::Shared().WaitForWork(0.02) && MainQueue::Shared().RunPending();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->completed);
    EXPECT_EQ(answer->status, 200);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/b/c%20d.png?v=2");
    EXPECT_EQ(requests[0].Header("x-lumeret-test"), "factory");
    // Still 2: the request reused the client made for this root above.
    EXPECT_EQ(factory.attributeCalls, 2);
}

TEST_F(ClientFactoryTest, ACancelledRequestNeverAnswers)
{
    LocalHttpServer server{[](const RecordedRequest&, ServerAnswer& answer) { answer.body = "{}"; }};
    DataStore store("");
    ClientFactory factory("https://base.lumeret.test", store);
    int cancelledAnswers = 0;
    const uint64_t cancelled = factory.RequestForUrlString(
        server.BaseUrl() + "/cancelled", [&cancelledAnswers](const RestClient::Response&) { ++cancelledAnswers; });
    // The id belongs to the client that took the request, and asking for the same root returns
    // that client. The main queue does not run between the request and this call.
    factory.ClientForUrlString(server.BaseUrl()).Cancel(cancelled);
    // A later request on the same client is answered after the cancelled one would have been.
    bool answered = false;
    factory.RequestForUrlString(server.BaseUrl() + "/kept",
                                [&answered](const RestClient::Response&) { answered = true; });
    for (int i = 0; i < 500 && !answered; ++i)
        MainQueue::Shared().WaitForWork(0.02) && MainQueue::Shared().RunPending();
    EXPECT_TRUE(answered);
    // One more pass gives a late callback of the cancelled request its chance to show up in the
    // count.
    MainQueue::Shared().RunPending();
    EXPECT_EQ(cancelledAnswers, 0);
}

// Answers of any bytes (an image, a package) are stored and served again as
// they came, within the time-out and when the server is gone.
TEST_F(ClientFactoryTest, TheResponseCacheKeepsBinaryBodiesByteForByte)
{
    // The explicit length is needed because of the zero byte inside: a plain C string would end
    // after 10 bytes. 24 is the 23 bytes written plus the literal's closing zero.
    const std::string binary("\x89PNG\r\n\x1a\n\xff\xfe\x00\x80 not text \xc3", 24);
    DataStore store("");
    std::string base;
    const auto get = [](ClientFactory& factory, const std::string& url) {
        std::optional<RestClient::Response> answer;
        factory.RequestForUrlString(url, [&answer](const RestClient::Response& response) { answer = response; });
        for (int i = 0; i < 500 && !answer; ++i)
            MainQueue::Shared().WaitForWork(0.02) && MainQueue::Shared().RunPending();
        return answer;
    };
    {
        LocalHttpServer server{[&binary](const RecordedRequest&, ServerAnswer& answer) { answer.body = binary; }};
        base = server.BaseUrl();
        ClientFactory factory("https://base.lumeret.test", store);
        // Set before the first request, so that the second one falls within the time-out and is
        // answered from the store.
        factory.ClientForUrlString(base).SetCacheTimeoutInterval(1800.0);
        const auto first = get(factory, base + "/icon.png");
        ASSERT_TRUE(first && first->completed);
        EXPECT_EQ(first->body, binary);
        EXPECT_FALSE(first->fromCache);
        const auto second = get(factory, base + "/icon.png");
        ASSERT_TRUE(second && second->completed);
        EXPECT_TRUE(second->fromCache);
        EXPECT_EQ(second->body, binary);
        // Two answers but one request: the second never reached the server.
        EXPECT_EQ(server.Requests().size(), 1u);
    }
    // The server is gone and the time-out is over: the stored answer serves.
    ClientFactory later("https://base.lumeret.test", store);
    // The time-out belongs to a client, so the new factory's client needs its own. A value this
    // small has run out by the time of the request.
    later.ClientForUrlString(base).SetCacheTimeoutInterval(1e-9);
    const auto offline = get(later, base + "/icon.png");
    ASSERT_TRUE(offline && offline->completed);
    EXPECT_TRUE(offline->fromCache);
    EXPECT_EQ(offline->body, binary);
    // Invalidated, nothing is served any more.
    later.ClearAllClientCaches();
    const auto cleared = get(later, base + "/icon.png");
    // A failed request still calls back, with completed false, so the optional is filled even
    // here.
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->completed);
}

}  // namespace

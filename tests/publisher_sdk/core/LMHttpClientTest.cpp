#include "LocalHttpServer.h"

#include "publisher_sdk/core/LMHttpClient.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

TEST(LMHttpClientTest, RedirectsAreFollowedOnlyWithinTheSameHost)
{
    LocalHttpServer other([](const RecordedRequest&, ServerAnswer& answer) { answer.body = "elsewhere"; });
    LocalHttpServer server([&other](const RecordedRequest& request, ServerAnswer& answer) {
        if (request.path == "/same") {
            answer.status = 302;
            answer.location = "/final";
        } else if (request.path == "/away") {
            answer.status = 302;
            // 127.0.0.2 is this machine too, but another host by name.
            answer.location = "http://127.0.0.2:" + std::to_string(other.Port()) + "/stolen";
        } else {
            answer.body = "final";
        }
    });
    LMHttpClient client;
    LMHttpRequest request;
    request.url = server.BaseUrl() + "/same";
    request.SetHeader("x-lumeret-secret", "signature");
    LMHttpResponse response = client.Perform(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "final");
    EXPECT_EQ(response.finalUrl, server.BaseUrl() + "/final");

    request.url = server.BaseUrl() + "/away";
    response = client.Perform(request);
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.error, "a redirect to another host is refused");
    EXPECT_TRUE(other.Requests().empty());  // the SDK's headers never went there

    request.url = "http://social.example.com/lite/";
    response = client.Perform(request);
    EXPECT_FALSE(response.completed);
    EXPECT_EQ(server.Requests().size(), 3u);  // /same, /final, /away
}

TEST(LMHttpClientTest, StartedExchangesAnswerOnTheMainQueueUnlessCancelled)
{
    LocalHttpServer server([](const RecordedRequest& request, ServerAnswer& answer) { answer.body = request.path; });
    LMHttpClient client;
    std::vector<std::string> answers;
    LMHttpRequest first;
    first.url = server.BaseUrl() + "/one";
    LMHttpRequest second;
    second.url = server.BaseUrl() + "/two";
    client.Start(first, [&answers](const LMHttpResponse& response) { answers.push_back(response.body); });
    const uint64_t cancelled =
        client.Start(second, [&answers](const LMHttpResponse& response) { answers.push_back(response.body); });
    client.Cancel(cancelled);
    // Both answers arrive as main-queue items; only the first one's completion runs.
    size_t ran = 0;
    while (ran < 2 && MainQueue::Shared().WaitForWork(30.0))
        ran += MainQueue::Shared().RunPending();
    EXPECT_EQ(answers, std::vector<std::string>{"/one"});
    client.Shutdown();
    client.Start(first, [&answers](const LMHttpResponse& response) { answers.push_back(response.error); });
    MainQueue::Shared().RunPending();
    EXPECT_EQ(answers.back(), "the HTTP client has stopped");
}

TEST(LMHttpClientTest, ABurstOfExchangesSharesOneConnectionAndCarriesNothingOver)
{
    LocalHttpServer server([](const RecordedRequest& request, ServerAnswer& answer) {
        if (request.path == "/moved") {
            answer.status = 302;
            answer.location = "/landed";
        } else {
            answer.body = request.method + " " + request.path;
        }
    });
    LMHttpClient client;
    // Each exchange runs on the handle the one before used: a POST, its body,
    // a header or a redirect of one must not reach the next.
    struct Case {
        const char* method;
        const char* path;
        bool secretHeader;
        const char* body;
        const char* answer;
    };
    const Case cases[] = {
        {"POST", "/post", true, "payload", "POST /post"},
        {"GET", "/get", false, "", "GET /get"},
        {"GET", "/moved", false, "", "GET /landed"},
        {"GET", "/last", false, "", "GET /last"},
    };
    for (const Case& c : cases) {
        LMHttpRequest request;
        request.method = c.method;
        request.url = server.BaseUrl() + c.path;
        request.body = c.body;
        if (c.secretHeader)
            request.SetHeader("x-lumeret-secret", "signature");
        const LMHttpResponse response = client.Perform(request);
        EXPECT_EQ(response.status, 200) << c.path;
        EXPECT_EQ(response.body, c.answer) << c.path;
    }
    const std::vector<RecordedRequest> got = server.Requests();
    ASSERT_EQ(got.size(), 5u);  // the redirect is two requests
    EXPECT_EQ(got[0].body, "payload");
    EXPECT_EQ(got[0].Header("x-lumeret-secret"), "signature");
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].method, "GET") << got[i].path;
        EXPECT_EQ(got[i].body, "") << got[i].path;
        EXPECT_EQ(got[i].Header("x-lumeret-secret"), "") << got[i].path;
        // One connection: the client's end of it is the same port each time.
        EXPECT_EQ(got[i].remotePort, got[0].remotePort) << got[i].path;
    }
}

TEST(LMHttpClientTest, AnAnswerOverTheLimitLeavesTheNextExchangeWhole)
{
    LocalHttpServer server([](const RecordedRequest& request, ServerAnswer& answer) {
        answer.body = request.path == "/big" ? std::string(LMHttpClient::kMaxResponseBytes + 1, 'b') : "small";
    });
    LMHttpClient client;
    LMHttpRequest request;
    request.url = server.BaseUrl() + "/big";
    LMHttpResponse response = client.Perform(request);
    EXPECT_FALSE(response.completed);
    EXPECT_TRUE(response.final);
    EXPECT_EQ(response.error, "the answer is too large");
    // The cut-off connection is not the one the next exchange reads from.
    request.url = server.BaseUrl() + "/small";
    response = client.Perform(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "small");
}

TEST(LMHttpClientTest, AServerStopsWhileTheClientKeepsItsConnection)
{
    LMHttpClient client;
    const auto echo = [](const RecordedRequest& request, ServerAnswer& answer) { answer.body = request.path; };
    // These servers wait an hour for an idle connection to end: each stop
    // below returns only once the client has let its kept connection go.
    auto server = std::make_unique<LocalHttpServer>(echo, 0, std::chrono::hours(1));
    const int port = server->Port();
    LMHttpRequest request;
    request.url = server->BaseUrl() + "/performed";
    EXPECT_EQ(client.Perform(request).body, "/performed");
    server.reset();

    // A server back on the same port is reached again, here by a worker.
    server = std::make_unique<LocalHttpServer>(echo, port, std::chrono::hours(1));
    ASSERT_EQ(server->Port(), port);
    request.url = server->BaseUrl() + "/started";
    std::string body;
    bool done = false;
    client.Start(request, [&](const LMHttpResponse& response) {
        body = response.body;
        done = true;
    });
    while (!done && MainQueue::Shared().WaitForWork(30.0))
        MainQueue::Shared().RunPending();
    EXPECT_EQ(body, "/started");
    server.reset();
}

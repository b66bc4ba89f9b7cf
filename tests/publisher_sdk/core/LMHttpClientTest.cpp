#include "LocalHttpServer.h"

#include "publisher_sdk/core/LMHttpClient.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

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

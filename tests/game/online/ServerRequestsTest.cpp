/*
 * Runs the server request thread with its HTTP transport against a real httplib server on the same
 * machine and checks the status each answer is given. A request is posted with an id, Sync waits
 * until the thread has dealt with it, and TakeAnswers collects the result. The stalling test holds
 * a request inside the server's handler with promises, so it can stop the thread at a known
 * moment. The last two tests need no server: one runs the thread without a transport, the other
 * calls the parser alone.
 */
#include "game/online/HttpServerTransport.h"

#include "net/ServerRequestThread.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace testsupport;

namespace {

// A server on this machine (a port the system picks) whose answers the test chooses.
class LocalServer {
public:
    LocalServer()
    {
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound and listening already: requests wait in the backlog until the loop runs.
        thread_ = std::thread([this]() { server_.listen_after_bind(); });
    }
    ~LocalServer()
    {
        // stop ends a running accept loop only: wait for it to have started.
        while (!server_.is_running())
            std::this_thread::yield();
        server_.stop();
        // Destroying a std::thread that is still joinable ends the program, and the loop uses
        // server_ until it returns.
        thread_.join();
    }
    httplib::Server& Server() { return server_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class ServerRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the start, so no request of these tests meets a thread without a transport.
        thread_.SetTransport(&transport_);
        ASSERT_TRUE(thread_.Start());
    }
    void TearDown() override { thread_.Stop(); }
    // Expects exactly one answer, so earlier answers must have been taken before it is called. If
    // none came, it returns a default one rather than index an empty vector.
    ServerAnswer Ask(const std::string& url)
    {
        EXPECT_TRUE(thread_.PostRequest(++requestId_, url));
        thread_.Sync();
        auto answers = thread_.TakeAnswers();
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? ServerAnswer() : answers[0];
    }

    ConsoleCapture console_;
    // Declared before the thread, so it is destroyed after the thread that uses it.
    HttpServerTransport transport_;
    ServerRequestThread thread_;
    uint32_t requestId_ = 0;
};

}  // namespace

// Every answer the server gives is checked before anyone sees it.
TEST_F(ServerRequestsTest, AnswersAreCheckedAndBadOnesRefused)
{
    LocalServer server;
    // Balanced brackets 40 levels deep: the JSON is well formed and is refused for its nesting
    // alone.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    // The huge body is one byte over the limit and made of blanks, so TooLarge rather than
    // Malformed shows that size is judged before content. The busy row has a readable status, but
    // its HTTP code 503 already refuses it.
    const struct {
        const char* path;
        int status;
        std::string body;
        ServerAnswerStatus expected;
    } cases[] = {
        {"/ok", 200, R"({"status":"ok","message":"welcome"})", ServerAnswerStatus::Ok},
        {"/garbage", 200, "\x01\x02<html>not json", ServerAnswerStatus::Malformed},
        {"/array", 200, "[1,2,3]", ServerAnswerStatus::Malformed},
        {"/nostatus", 200, R"({"message":"hi"})", ServerAnswerStatus::Malformed},
        {"/numberstatus", 200, R"({"status":5})", ServerAnswerStatus::Malformed},
        {"/deep", 200, R"({"status":"ok","x":)" + deep + "}", ServerAnswerStatus::Malformed},
        {"/huge", 200, std::string(ServerRequestThread::kMaxAnswerBytes + 1, ' '), ServerAnswerStatus::TooLarge},
        {"/busy", 503, R"({"status":"busy"})", ServerAnswerStatus::Refused},
    };
    for (const auto& c : cases) {
        const std::string body = c.body;
        const int status = c.status;
        server.Server().Get(c.path, [body, status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "application/json");
        });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ServerAnswer answer = Ask(server.Url(c.path));
        EXPECT_EQ(answer.requestId, requestId_);
        EXPECT_EQ(answer.status, c.expected) << ServerAnswerStatusName(answer.status);
    }
    EXPECT_EQ(Ask(server.Url("/ok")).record.message, "welcome");
}

// No server listening: refused, and the thread goes on serving.
TEST_F(ServerRequestsTest, RefusedConnection)
{
    int port = 0;
    {
        // The server is destroyed at the end of this block, which leaves a port number that was
        // just valid but has no listener.
        LocalServer gone;
        // Skips the scheme, the host and the colon, 7 + 9 + 1 = 17 characters, so that only the
        // port is left.
        port = std::stoi(gone.Url("").substr(17));
    }
    EXPECT_EQ(Ask("http://127.0.0.1:" + std::to_string(port) + "/x").status, ServerAnswerStatus::Refused);
    EXPECT_EQ(Ask("ftp://127.0.0.1/x").status, ServerAnswerStatus::Refused);
    // One byte over the limit is turned down when posted, so no answer follows for it.
    EXPECT_FALSE(thread_.PostRequest(1, std::string(ServerRequestThread::kMaxUrlBytes + 1, 'a')));
}

// A server that never answers: the request times out; one in flight when the
// thread stops is cancelled and the stop does not wait for the server.
TEST_F(ServerRequestsTest, StallingServerTimesOutOrIsCancelledByStop)
{
    LocalServer server;
    std::promise<void> entered;
    // The handler runs again for the second request, and setting a promise twice throws. The flag
    // sits behind a shared pointer because a once_flag cannot be copied, while the handler must
    // be.
    auto enteredOnce = std::make_shared<std::once_flag>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.Server().Get("/stall", [&, enteredOnce, released](const httplib::Request&, httplib::Response& response) {
        std::call_once(*enteredOnce, [&]() { entered.set_value(); });
        released.wait();
        response.set_content(R"({"status":"late"})", "application/json");
    });
    ASSERT_TRUE(thread_.PostRequest(7, server.Url("/stall")));
    entered.get_future().wait();  // the request is in flight, held by the server
    thread_.Stop();
    // No Sync is needed: the cancelled answer is already there when Stop returns.
    auto answers = thread_.TakeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, ServerAnswerStatus::Cancelled);

    // The handler is still held, so only this limit can end the next request. The same thread
    // object is started again after its stop.
    thread_.SetTimeoutSeconds(0.3);
    ASSERT_TRUE(thread_.Start());
    EXPECT_EQ(Ask(server.Url("/stall")).status, ServerAnswerStatus::TimedOut);
    // Ends the wait of the held handlers before the server is taken down.
    release.set_value();
}

TEST(ServerRequestThreadTest, NeverStartedThreadStopsAtOnceAndTakesNoRequest)
{
    ConsoleCapture console;
    ServerRequestThread thread;
    EXPECT_STREQ(thread.GetName(), "ServerRequestThread");
    EXPECT_FALSE(thread.PostRequest(1, "http://127.0.0.1/x"));
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    // Without a transport every request is answered so.
    ASSERT_TRUE(thread.Start());
    // The post itself succeeds; the lack of a transport shows only in the answer.
    ASSERT_TRUE(thread.PostRequest(2, "http://127.0.0.1/x"));
    thread.Sync();
    const auto answers = thread.TakeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, ServerAnswerStatus::NoTransport);
    thread.Stop();
}

// The first case shows that a message is optional. The refused ones are an empty status, a message
// that is not a string, a status of 65 characters, an empty body, and a valid object with text
// after it.
TEST(ServerAnswerTest, ParsesOnlyBoundedObjectsWithAStatus)
{
    ServerAnswerRecord record;
    EXPECT_TRUE(ParseServerAnswer(R"({"status":"ok"})", record));
    EXPECT_EQ(record.status, "ok");
    EXPECT_FALSE(ParseServerAnswer(R"({"status":""})", record));
    EXPECT_FALSE(ParseServerAnswer(R"({"status":"ok","message":3})", record));
    EXPECT_FALSE(ParseServerAnswer("{\"status\":\"" + std::string(65, 's') + "\"}", record));
    EXPECT_FALSE(ParseServerAnswer("", record));
    EXPECT_FALSE(ParseServerAnswer(R"({"status":"ok"} trailing)", record));
}

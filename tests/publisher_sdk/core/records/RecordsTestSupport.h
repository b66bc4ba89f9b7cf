#pragma once
// What the tests of the server records and queues share: a local server
// whose answers each test scripts (and which can fail on demand), a clean
// SDK whose social host is that server, the main queue run until something
// holds, and a log of the notifications posted.

#include "publisher_sdk/core/LocalHttpServer.h"
#include "publisher_sdk/core/SdkTestSupport.h"

#include "publisher_sdk/core/records/LMAbstractServerData.h"

#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Runs the main queue until done() holds; false when the seconds pass first.
bool RunMainQueueUntil(const std::function<bool()>& done, double seconds = 30.0);

// A local server answering each path (with its query) as the test says:
// 200 with an empty body unless a path or the default was set.
class ScriptedServer {
public:
    ScriptedServer();
    std::string BaseUrl() const { return server_->BaseUrl(); }
    std::string SocialRoot() const { return BaseUrl() + "/lite/"; }
    void SetDefault(int status, std::string body = std::string());
    void SetAnswer(const std::string& path, int status, std::string body = std::string(), std::string location = "");
    // The requests for one path, or all.
    size_t Count(const std::string& path) const;
    std::vector<RecordedRequest> Requests() const { return server_->Requests(); }

private:
    mutable std::mutex lock_;
    ServerAnswer default_;
    std::map<std::string, ServerAnswer> answers_;
    std::unique_ptr<LocalHttpServer> server_;
};

// Every notification posted while it lives (name, sender, user information).
class NotificationLog {
public:
    NotificationLog();
    ~NotificationLog();
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    // The "status" values of the notifications of that name, in order.
    std::vector<int> Statuses(const std::string& name) const;
    const std::vector<Notification>& Entries() const { return entries_; }
    // The last notification of that name; null when none.
    const Notification* Last(const std::string& name) const;

private:
    std::vector<Notification> entries_;
};

// The test base: the server, then a clean SDK on it.
class RecordsTest : public ::testing::Test {
protected:
    RecordsTest() : sdk_(server_.BaseUrl()) {}
    // Starts the session (a theme package, app id, key); true when it started.
    bool StartSession();
    // Runs the main queue until no record of the list has its exchange running.
    static bool Settle(const std::vector<LMServerDataRef>& records);

    ScriptedServer server_;
    SdkEnvironment sdk_;
};

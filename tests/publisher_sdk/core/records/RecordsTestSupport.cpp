/*
 * Runs the shared main queue on the test's own thread until a condition holds, and serves scripted
 * answers from a local server in the meantime. The server's handler and the setters share one
 * lock, so an answer can be changed between requests while the server is running. Notifications
 * are copied into a log as they are posted, for tests to look through afterwards. A fixture writes
 * its theme and starts the session before the records under test can make requests.
 */
#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LumeretCorvelSession.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>

// Work already queued runs before the first check, so a condition it fulfils returns at once. The
// deadline is looked at between rounds, and a wait lasts up to half a second, so a failing call
// can take slightly longer than the given seconds.
bool RunMainQueueUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    MainQueue::Shared().RunPending();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MainQueue::Shared().WaitForWork(0.5);
        MainQueue::Shared().RunPending();
    }
    return true;
}

ScriptedServer::ScriptedServer()
{
    // The handler reads the answers through this object. The server is the last member declared
    // and so the first destroyed, which means it is gone before the answers and the lock it uses.
    server_ = std::make_unique<LocalHttpServer>([this](const RecordedRequest& request, ServerAnswer& answer) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = answers_.find(request.path);
        answer = found == answers_.end() ? default_ : found->second;
    });
}

void ScriptedServer::SetDefault(int status, std::string body)
{
    std::lock_guard<std::mutex> guard(lock_);
    default_ = ServerAnswer{status, std::move(body), std::string(), {}};
}

void ScriptedServer::SetAnswer(const std::string& path, int status, std::string body, std::string location)
{
    std::lock_guard<std::mutex> guard(lock_);
    answers_[path] = ServerAnswer{status, std::move(body), std::move(location), {}};
}

size_t ScriptedServer::Count(const std::string& path) const
{
    size_t count = 0;
    // An empty path matches each request, which gives the total.
    for (const RecordedRequest& request : server_->Requests())
        count += path.empty() || request.path == path ? 1 : 0;
    return count;
}

NotificationLog::NotificationLog()
{
    // An empty name and a null sender subscribe to all notifications. The callback keeps a pointer
    // to this log, so the destructor has to remove it.
    NotificationCenter::Default().AddObserver(
        this, std::string(), nullptr, [this](const Notification& notification) { entries_.push_back(notification); });
}

NotificationLog::~NotificationLog()
{
    NotificationCenter::Default().RemoveObserver(this);
}

std::vector<int> NotificationLog::Statuses(const std::string& name) const
{
    std::vector<int> statuses;
    // Notifications of that name without a "status" are skipped, so the result can be shorter than
    // the number posted.
    for (const Notification& entry : entries_)
        if (entry.name == name && entry.userInfo.is_object() && entry.userInfo.contains("status"))
            statuses.push_back(entry.userInfo["status"].get<int>());
    return statuses;
}

const Notification* NotificationLog::Last(const std::string& name) const
{
    // Searches from the newest entry back. The pointer leads into the log's own vector, so it may
    // become invalid when another notification arrives.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (entry->name == name)
            return &*entry;
    return nullptr;
}

bool RecordsTest::StartSession()
{
    // The theme must exist before the session starts, because the start names it.
    sdk_.WriteDefaultTheme("records_theme");
    const bool started = LumeretCorvelSession::InitWithAppID("Tessary-Velmo", nullptr, 1.0, "records_theme",
                                                             "abcdefghij0123456789klmnopqrst");
    // Runs what the start put on the main queue, so a test begins with that work done.
    MainQueue::Shared().RunPending();
    return started;
}

bool RecordsTest::Settle(const std::vector<LMServerDataRef>& records)
{
    return RunMainQueueUntil([&records] {
        for (const LMServerDataRef& record : records)
            if (record->NetworkOpInProgress())
                return false;
        return true;
    });
}

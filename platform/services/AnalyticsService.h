#pragma once
// The phone's analytics client on this platform: sessions and typed events,
// recorded (the call log, when attached, and counters) instead of sent. The
// account name and secret key a session starts with are checked for their
// form and never recorded.
//
// Any thread: one lock.

#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

class PlatformCallLog;

using AnalyticsValue = std::variant<int, float, std::string>;

struct AnalyticsEvent {
    std::string name;
    std::map<std::string, AnalyticsValue> arguments;
};

class AnalyticsService {
public:
    void SetCallLog(PlatformCallLog* log) { log_ = log; }
    // False (nothing started) unless the account is 7 lower-case letters and
    // the key 8 letters and digits.
    bool StartSession(const std::string& account, const std::string& key);
    void EndSession();
    void LogEvent(const std::string& name, const std::map<std::string, AnalyticsValue>& arguments);

    bool IsSessionRunning() const;
    int GetSessionStarts() const;
    int GetSessionEnds() const;
    std::vector<AnalyticsEvent> GetEvents() const;

    static bool IsValidAccount(const std::string& account);
    static bool IsValidKey(const std::string& key);

private:
    mutable std::mutex lock_;
    bool running_ = false;
    int starts_ = 0;
    int ends_ = 0;
    std::vector<AnalyticsEvent> events_;
    PlatformCallLog* log_ = nullptr;
};

/*
 * Keeps a session flag, two counters and a list of events in memory, and mirrors session changes
 * and events to the attached call log. A session starts only after both credentials pass their
 * form checks, which need no lock; the flag, counters and events are then used under one mutex.
 * The getters return copies taken under that mutex.
 */
#include "platform/services/AnalyticsService.h"

#include "platform/services/PlatformCallLog.h"

#include "core/base/GameConsole.h"

#include <cctype>

bool AnalyticsService::IsValidAccount(const std::string& account)
{
    if (account.size() != 7)
        return false;
    for (char c : account)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

bool AnalyticsService::IsValidKey(const std::string& key)
{
    if (key.size() != 8)
        return false;
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool AnalyticsService::StartSession(const std::string& account, const std::string& key)
{
    if (!IsValidAccount(account) || !IsValidKey(key))
        return false;
    std::lock_guard<std::mutex> hold(lock_);
    running_ = true;
    // A start while a session is already running is accepted and counted again, so starts_ can run
    // ahead of ends_.
    ++starts_;
    if (log_)
        log_->Record("Analytics.StartSession");
    return true;
}

void AnalyticsService::EndSession()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_)
        return;
    running_ = false;
    ++ends_;
    if (log_)
        log_->Record("Analytics.EndSession");
}

void AnalyticsService::LogEvent(const std::string& name, const std::map<std::string, AnalyticsValue>& arguments)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Events are kept whether or not a session runs. The console line lists only the argument
    // names and the call log only their number: event "x" with two arguments gives
    // "Analytics.Event x 2".
    events_.push_back(AnalyticsEvent{name, arguments});
    std::string names;
    for (const auto& argument : arguments)
        names += (names.empty() ? "" : ", ") + argument.first;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Analytics: event %s (%s)", name.c_str(), names.c_str());
    if (log_)
        log_->Record("Analytics.Event " + name + " " + std::to_string(arguments.size()));
}

bool AnalyticsService::IsSessionRunning() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return running_;
}

int AnalyticsService::GetSessionStarts() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return starts_;
}

int AnalyticsService::GetSessionEnds() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return ends_;
}

std::vector<AnalyticsEvent> AnalyticsService::GetEvents() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
}

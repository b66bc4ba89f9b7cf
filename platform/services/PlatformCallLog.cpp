/*
 * Appends call lines to a list under a mutex and answers from it, handing out copies so that
 * readers need no lock.
 */
#include "platform/services/PlatformCallLog.h"

void PlatformCallLog::Record(const std::string& call)
{
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
}

std::vector<std::string> PlatformCallLog::Calls() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

bool PlatformCallLog::Contains(const std::string& prefix) const
{
    std::lock_guard<std::mutex> guard(lock_);
    // A call shorter than the prefix does not match; an empty prefix matches as soon as anything
    // is recorded.
    for (const std::string& call : calls_)
        if (call.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

void PlatformCallLog::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
}

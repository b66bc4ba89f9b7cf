#pragma once
// A record of what the program asked of the platform stand-ins, one line per
// call ("Rating.LogSignificantEvent"), in call order. Tests read it; the
// stand-ins write to it when one is attached. Any thread.

#include <mutex>
#include <string>
#include <vector>

class PlatformCallLog {
public:
    void Record(const std::string& call);
    std::vector<std::string> Calls() const;
    // True when some recorded call begins with prefix.
    bool Contains(const std::string& prefix) const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

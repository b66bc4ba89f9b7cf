#include "core/profiler/StartupTimeline.h"

#include "core/base/GameConsole.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex gTimelineMutex;
bool gClosed = false;
double gLastMilliseconds = 0.0;

double BootClockMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

// The process's start on the boot clock: field 22 of /proc/self/stat, in
// clock ticks since boot. Read once; without it the timeline counts from
// its first use.
double ProcessStartMilliseconds()
{
    static const double start = [] {
        const double fallback = BootClockMilliseconds();
        FILE* file = std::fopen("/proc/self/stat", "r");
        if (!file)
            return fallback;
        char line[1024] = {};
        const size_t read = std::fread(line, 1, sizeof(line) - 1, file);
        std::fclose(file);
        line[read] = '\0';
        // The command name (field 2) is in parentheses and may hold spaces:
        // count the fields after its closing one.
        const char* at = std::strrchr(line, ')');
        if (!at)
            return fallback;
        unsigned long long ticks = 0;
        // Fields 3 to 21 are skipped, field 22 is the start time.
        if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                        &ticks) != 1)
            return fallback;
        const long perSecond = sysconf(_SC_CLK_TCK);
        if (perSecond <= 0)
            return fallback;
        return double(ticks) * 1000.0 / double(perSecond);
    }();
    return start;
}

// A negative time is now, read under the lock: stages marked on two threads
// at once are logged in the order of their times.
void Log(const char* stage, bool finish, double at)
{
    std::lock_guard<std::mutex> lock(gTimelineMutex);
    const double now = at < 0.0 ? StartupTimeline::MillisecondsSinceProcessStart() : at;
    if (gClosed)
        return;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Startup: %.1f ms (+%.1f ms) %s", now, now - gLastMilliseconds,
                    stage ? stage : "");
    gLastMilliseconds = now;
    gClosed = finish;
}

}  // namespace

namespace StartupTimeline {

double MillisecondsSinceProcessStart()
{
    const double start = ProcessStartMilliseconds();
    const double now = BootClockMilliseconds();
    return now > start ? now - start : 0.0;
}

void Mark(const char* stage)
{
    Log(stage, false, -1.0);
}

void MarkAt(const char* stage, double milliseconds)
{
    Log(stage, false, milliseconds < 0.0 ? 0.0 : milliseconds);
}

void Finish(const char* stage)
{
    Log(stage, true, -1.0);
}

void Reopen()
{
    std::lock_guard<std::mutex> lock(gTimelineMutex);
    gClosed = false;
    gLastMilliseconds = 0.0;
}

}  // namespace StartupTimeline

/*
 * Turns the monotonic clock into ticks counted from a start tick and converts them to seconds,
 * milliseconds and microseconds. All of it shares one timebase that is read without a lock. Until
 * InitializeTimebase has run, the start tick is 0 and Now counts from the clock's own origin.
 */
#include "core/base/Time.h"

#include "core/base/GameConsole.h"

#include <ctime>

namespace {

// The monotonic clock counts nanoseconds, so one tick is one nanosecond.
struct Timebase {
    uint64_t startTick = 0;
    double ticksPerSecond = 1e9;
    int64_t ticksPerSecondInteger = 1000000000;
    double ticksPerMillisecond = 1e6;
};

Timebase gTimebase;

uint64_t ReadMonotonicTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened to 64 bits before the multiplication; 3 s and 5 ns give 3000000005.
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

}  // namespace

void Time::InitializeTimebase()
{
    // numerator/denominator of the nanosecond clock are both 1.
    const double numerator = 1.0;
    const double denominator = 1.0;
    gTimebase.ticksPerSecond = denominator * 1e9 / numerator;
    gTimebase.ticksPerSecondInteger = int64_t(gTimebase.ticksPerSecond);
    gTimebase.ticksPerMillisecond = gTimebase.ticksPerSecond / 1000.0;
    // Each call moves the zero point, so times taken before a second call no longer compare with
    // later ones.
    gTimebase.startTick = ReadMonotonicTicks();
}

Time Time::Now()
{
    return Time(int64_t(ReadMonotonicTicks() - gTimebase.startTick));
}

float Time::ToSeconds() const
{
    return float(double(ticks_) / gTimebase.ticksPerSecond);
}
double Time::ToSecondsPrecise() const
{
    return double(ticks_) / gTimebase.ticksPerSecond;
}
float Time::ToMilliseconds() const
{
    // A float has 24 significant bits, so past 16777216 ms (about 4.7 hours) single milliseconds
    // are no longer told apart.
    return float(double(ticks_) / gTimebase.ticksPerMillisecond);
}
// Truncates toward zero: 1999 ticks give 1 microsecond.
int64_t Time::ToMicroseconds() const
{
    // 128-bit intermediate: with nanosecond ticks a 64-bit product would
    // overflow after two and a half hours.
    return int64_t(__int128(ticks_) * 1000000 / gTimebase.ticksPerSecondInteger);
}
double Time::TicksPerSecond()
{
    return gTimebase.ticksPerSecond;
}
int64_t Time::TicksPerSecondInteger()
{
    return gTimebase.ticksPerSecondInteger;
}
Time Time::FromSeconds(double seconds)
{
    return Time(int64_t(seconds * gTimebase.ticksPerSecond));
}

void Time::Log(int severity, int channel, const char* label) const
{
    if (label)
        gConsole.Printf(severity, channel, "%s %.6f", label, ToSecondsPrecise());
    else
        gConsole.Printf(severity, channel, "%.6f", ToSecondsPrecise());
}

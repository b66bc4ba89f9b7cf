/*
 * Supplies the time in seconds since 1970 from a replaceable function, or from the system clock
 * when none is set.
 */
#include "LMClock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<double (*)()> gSource{nullptr};

}  // namespace

namespace LMClock {

double Now()
{
    // Loaded once, so the pointer tested is the one called.
    if (double (*source)() = gSource.load())
        return source();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SetSourceForTests(double (*source)())
{
    gSource.store(source);
}

}  // namespace LMClock

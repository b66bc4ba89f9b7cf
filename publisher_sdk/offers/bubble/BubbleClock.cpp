/*
 * Keeps the installed clock and the paced loops behind one mutex, and hands out a wall clock while
 * none is installed. CatchUp works from a copy of the list and looks each loop up again before
 * running it. The mutex is free while ticks run, so a tick may install a clock or add and remove
 * loops.
 */
#include "publisher_sdk/offers/bubble/BubbleClock.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

class WallClock final : public BubbleClock {
public:
    double Now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    bool StepsWithHostFrames() const override { return false; }
};

std::mutex gClockLock;
std::shared_ptr<const BubbleClock> gInstalled;
std::vector<BubbleClock::PacedLoop*> gPacedLoops;

}  // namespace

void BubbleClock::Install(std::shared_ptr<const BubbleClock> clock)
{
    std::lock_guard<std::mutex> guard(gClockLock);
    gInstalled = std::move(clock);
}

std::shared_ptr<const BubbleClock> BubbleClock::Installed()
{
    std::lock_guard<std::mutex> guard(gClockLock);
    // Made once, so callers without an installed clock share one time base.
    static const std::shared_ptr<const BubbleClock> wall = std::make_shared<WallClock>();
    return gInstalled ? gInstalled : wall;
}

void BubbleClock::CatchUp()
{
    std::vector<PacedLoop*> loops;
    {
        std::lock_guard<std::mutex> guard(gClockLock);
        loops = gPacedLoops;
    }
    // A loop's ticks may end another GUI; each loop still registered runs.
    for (PacedLoop* loop : loops) {
        {
            std::lock_guard<std::mutex> guard(gClockLock);
            // The copied pointer may be stale by now, so it is compared here before its first use.
            if (std::find(gPacedLoops.begin(), gPacedLoops.end(), loop) == gPacedLoops.end())
                continue;
        }
        loop->RunOwedTicks();
    }
}

void BubbleClock::AddPacedLoop(PacedLoop* loop)
{
    std::lock_guard<std::mutex> guard(gClockLock);
    // A loop added twice is kept once, so it runs once per CatchUp.
    if (loop && std::find(gPacedLoops.begin(), gPacedLoops.end(), loop) == gPacedLoops.end())
        gPacedLoops.push_back(loop);
}

void BubbleClock::RemovePacedLoop(PacedLoop* loop)
{
    std::lock_guard<std::mutex> guard(gClockLock);
    gPacedLoops.erase(std::remove(gPacedLoops.begin(), gPacedLoops.end(), loop), gPacedLoops.end());
}

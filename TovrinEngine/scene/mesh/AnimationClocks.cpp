/*
 * Keeps one installed clock per id and an optional frame counter source. ForFlags turns a track's
 * clock bits into an id and Get turns the id into a clock. An empty slot or an id out of range
 * yields the still clock, so callers need no null check.
 */
#include "scene/mesh/AnimationClocks.h"

#include "core/base/Time.h"

#include <cmath>

namespace {

class StillClock final : public AnimationClock {
public:
    uint64_t GetTicks() const override { return 0; }
    float GetElapsed() const override { return 0.0f; }
};

const StillClock gStillClock;
const AnimationClock* gClocks[ANIMATIONCLOCK_COUNT] = {};
uint32_t (*gFrameCounterSource)() = nullptr;
uint32_t gBuiltInFrameCounter = 1;

}  // namespace

// Rounds to whole ticks: at 1000 ticks per second, 0.0166 seconds adds 17. A negative step wraps
// in the unsigned cast and so moves the clock back.
void ManualAnimationClock::Advance(float seconds)
{
    ticks_ += uint64_t(std::llround(double(seconds) * Time::TicksPerSecond()));
    elapsed_ = seconds;
}

void AnimationClocks::SetClock(AnimationClockId id, const AnimationClock* clock)
{
    if (id < ANIMATIONCLOCK_COUNT)
        gClocks[id] = clock;
}

const AnimationClock& AnimationClocks::Get(AnimationClockId id)
{
    const AnimationClock* clock = id < ANIMATIONCLOCK_COUNT ? gClocks[id] : nullptr;
    return clock ? *clock : gStillClock;
}

const AnimationClock& AnimationClocks::ForFlags(uint32_t flags)
{
    // The bits are compared as one value, so a mix such as 16 | 32 = 48 matches no case and gets
    // the game clock.
    switch (flags & 0xF0u) {
    case 16: return Get(ANIMATIONCLOCK_GAMEPLAY);
    case 32: return Get(ANIMATIONCLOCK_SYSTEM);
    case 64: return Get(ANIMATIONCLOCK_SMOOTHGAMEPLAY);
    case 128: return Get(ANIMATIONCLOCK_SMOOTHGAME);
    default: return Get(ANIMATIONCLOCK_GAME);
    }
}

void AnimationClocks::SetFrameCounterSource(uint32_t (*source)())
{
    gFrameCounterSource = source;
}

uint32_t AnimationClocks::GetFrameCounter()
{
    return gFrameCounterSource ? gFrameCounterSource() : gBuiltInFrameCounter;
}

void AnimationClocks::NextFrame()
{
    // 0 means "never evaluated" to a controller, so the counter skips it.
    if (++gBuiltInFrameCounter == 0)
        gBuiltInFrameCounter = 1;
}

double AnimationClocks::TicksPerSecond()
{
    return Time::TicksPerSecond();
}

#pragma once
// The clocks animation tracks run on, and the engine frame counter that
// stamps an animation controller's evaluation.
//
// The game's clocks (game, gameplay, smooth game, smooth gameplay) and the
// engine clock belong to the Game and the engine object, which sit above the
// scene library; they hand their clocks in here at start-up (SetClock,
// SetFrameCounterSource). Until a clock is installed it reads 0 ticks and a
// step of 0 seconds, so tracks keep their time.
//
// A track picks its clock by the clock bits of its flags (mask 0xF0): 16
// gameplay, 32 engine, 64 smooth gameplay, 128 smooth game; any other value
// the game clock.
//
// Application thread only.

#include <cstdint>

// One clock: hardware ticks (Time) and the step of the last frame.
class AnimationClock {
public:
    virtual ~AnimationClock() = default;
    virtual uint64_t GetTicks() const = 0;
    virtual float GetElapsed() const = 0;
};

// A clock that shows what it is told: tools, tests, and adapters that copy a
// game clock once per step.
class ManualAnimationClock final : public AnimationClock {
public:
    uint64_t GetTicks() const override { return ticks_; }
    float GetElapsed() const override { return elapsed_; }
    void Set(uint64_t ticks, float elapsed)
    {
        ticks_ = ticks;
        elapsed_ = elapsed;
    }
    // Moves the clock on by seconds (also the new step).
    void Advance(float seconds);

private:
    uint64_t ticks_ = 0;
    float elapsed_ = 0.0f;
};

enum AnimationClockId : uint32_t {
    ANIMATIONCLOCK_GAME = 0,
    ANIMATIONCLOCK_GAMEPLAY = 1,
    ANIMATIONCLOCK_SYSTEM = 2,
    ANIMATIONCLOCK_SMOOTHGAMEPLAY = 3,
    ANIMATIONCLOCK_SMOOTHGAME = 4,
    ANIMATIONCLOCK_COUNT = 5,
};

class AnimationClocks {
public:
    // The clock for an id (null restores the still clock); not owned.
    static void SetClock(AnimationClockId id, const AnimationClock* clock);
    // The clock selected by the clock bits (0xF0) of a track's flags.
    static const AnimationClock& ForFlags(uint32_t flags);
    static const AnimationClock& Get(AnimationClockId id);

    // The engine's frame counter (the controller evaluates once per value);
    // null restores the built-in counter, which only NextFrame advances.
    static void SetFrameCounterSource(uint32_t (*source)());
    static uint32_t GetFrameCounter();
    // Advances the built-in counter (tools and tests without an engine).
    static void NextFrame();

    // Hardware ticks per second (Time).
    static double TicksPerSecond();
};

#pragma once
// The engine's random numbers: linear congruential generators stepping
// s <- s * 214013 + 2531011 (mod 2^32) and using the upper 16 bits.
//
// A generator holds five independent states (lanes). Engine and game code draw
// from lane 0 of the engine-wide gRandomGenerator; the renderer's effect and
// particle code keep generators of their own and use more lanes. A draw steps
// the state and uses the new one: after a state of 0 the next draw is the
// state 2531011, the number 38 / 65536.
//
// Not synchronised: gRandomGenerator belongs to the application thread, each
// other generator to the thread of its owner.

#include "core/math/Vector.h"

#include <cstdint>

class RandomGenerator {
public:
    static constexpr uint32_t MULTIPLIER = 214013u;
    static constexpr uint32_t INCREMENT = 2531011u;
    static constexpr int LANE_COUNT = 5;

    // All states 0; call Seed or SetState before drawing.
    RandomGenerator() = default;

    // Seeds the five states from five consecutive readings of the monotonic
    // clock: the low 32 bits of the first two, then the third, fourth and
    // fifth shifted right by 1, 2 and 3 bits.
    void Seed();
    // Seeds every lane from one number: lane 0 takes the number itself (so a
    // seeded run's lane-0 draws are the same as after SetState(seed)), lanes
    // 1 to 4 values mixed from it and the lane's index. The same number
    // always gives the same five states, whatever the states were before:
    // a seeded run repeats on every lane, not only on lane 0.
    void Seed(uint32_t seed);

    uint32_t GetState(int lane = 0) const { return states_[lane]; }
    void SetState(uint32_t state, int lane = 0) { states_[lane] = state; }

    // Steps one lane and returns its new state.
    uint32_t Step(int lane = 0)
    {
        states_[lane] = states_[lane] * MULTIPLIER + INCREMENT;
        return states_[lane];
    }
    // A number in [0, 1): (new state >> 16) / 65536.
    float DrawFloat(int lane = 0) { return float(Step(lane) >> 16) * (1.0f / 65536.0f); }
    // An index in [0, count): the new state modulo count (0 when count is 0).
    uint32_t DrawIndex(uint32_t count, int lane = 0)
    {
        const uint32_t state = Step(lane);
        return count ? state % count : 0;
    }
    // Lanes 0-3 drawn together, one number in [0, 1) per vector lane.
    Vector DrawFloat4() { return Vector(DrawFloat(0), DrawFloat(1), DrawFloat(2), DrawFloat(3)); }

private:
    uint32_t states_[LANE_COUNT] = {};
};

// The engine-wide generator, seeded during static initialisation.
extern RandomGenerator gRandomGenerator;

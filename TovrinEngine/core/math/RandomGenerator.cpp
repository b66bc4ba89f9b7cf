#include "core/math/RandomGenerator.h"

#include "core/base/Time.h"

RandomGenerator gRandomGenerator;

void RandomGenerator::Seed()
{
    // Five readings in a row differ in their low bits; the shifts keep the
    // lanes from starting on related values when readings come out equal.
    uint64_t readings[LANE_COUNT];
    for (uint64_t& reading : readings)
        reading = uint64_t(Time::Now().ticks_);
    states_[0] = uint32_t(readings[0]);
    states_[1] = uint32_t(readings[1]);
    states_[2] = uint32_t(readings[2] >> 1);
    states_[3] = uint32_t(readings[3] >> 2);
    states_[4] = uint32_t(readings[4] >> 3);
}

namespace {

// A 32-bit finaliser: every input bit reaches every output bit, so lanes seeded
// from neighbouring inputs do not start on related values.
uint32_t Mix(uint32_t value)
{
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    value ^= value >> 16;
    return value;
}

}  // namespace

void RandomGenerator::Seed(uint32_t seed)
{
    states_[0] = seed;
    for (int lane = 1; lane < LANE_COUNT; ++lane)
        states_[lane] = Mix(seed + uint32_t(lane) * 0x9E3779B9u);
}

namespace {

struct EngineRandomSeeding {
    EngineRandomSeeding() { gRandomGenerator.Seed(); }
};
EngineRandomSeeding gEngineRandomSeeding;

}  // namespace

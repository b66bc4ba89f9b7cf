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

struct EngineRandomSeeding {
    EngineRandomSeeding() { gRandomGenerator.Seed(); }
};
EngineRandomSeeding gEngineRandomSeeding;

}  // namespace

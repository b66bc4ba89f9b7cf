#pragma once
// The medal thresholds of a level's two distinctions, Ruthlessness (index 0)
// and Efficiency (index 1), as every level record of the level list carries
// them ("Distinctions"). Stored form: "Ruthlessness" then "Efficiency", each
// "Bronze", "Silver", "Gold" (floats).

#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"

#include <cstdint>

struct DistinctionLevels {
    float bronze = 0.0f;
    float silver = 0.0f;
    float gold = 0.0f;

    TOVRIN_REFLECTED_RECORD(DistinctionLevels)
};

enum Medal : uint32_t {
    MEDAL_NONE = 0,
    MEDAL_BRONZE = 1,
    MEDAL_SILVER = 2,
    MEDAL_GOLD = 3,
};

class DistinctionConfig : public RTTIPropertiesBase {
public:
    static constexpr uint32_t kRuthlessness = 0;
    static constexpr uint32_t kEfficiency = 1;

    TOVRIN_REFLECTED_CLASS(DistinctionConfig)

    // The medal a value earns: thresholds tested from gold down, so the
    // highest threshold reached wins even when they are out of order; a
    // distinction index other than 0 and 1, and a value that is not a number,
    // earn none.
    uint32_t GetMedalLevel(uint32_t distinctionIndex, float value) const;

    DistinctionLevels ruthlessness;
    DistinctionLevels efficiency;
};

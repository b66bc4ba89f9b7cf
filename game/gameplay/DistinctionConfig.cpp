/*
 * Registers the medal thresholds for reflection and turns a distinction value into a medal.
 * GetMedalLevel picks one of the two threshold sets by index and only reads it.
 */
#include "game/gameplay/DistinctionConfig.h"

#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(DistinctionLevels, "DistinctionLevels", ReflectionRoot)
{
    using C = DistinctionLevels;
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Bronze", &C::bronze));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Silver", &C::silver));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Gold", &C::gold));
}

TOVRIN_CLASS_DESCRIPTOR(DistinctionConfig, "DistinctionConfig", ReflectionRoot)
{
    using C = DistinctionConfig;
    descriptor->AddProperty(MakeEmbeddedProperty("Ruthlessness", &C::ruthlessness));
    descriptor->AddProperty(MakeEmbeddedProperty("Efficiency", &C::efficiency));
}

uint32_t DistinctionConfig::GetMedalLevel(uint32_t distinctionIndex, float value) const
{
    if (distinctionIndex > kEfficiency)
        return MEDAL_NONE;
    const DistinctionLevels& levels = distinctionIndex == kRuthlessness ? ruthlessness : efficiency;
    // Reaching a threshold exactly is enough. With bronze 10, silver 20 and gold 30, a value of 25
    // fails gold and earns silver; with thresholds left at 0, a value of 0 earns gold.
    if (value >= levels.gold)
        return MEDAL_GOLD;
    if (value >= levels.silver)
        return MEDAL_SILVER;
    if (value >= levels.bronze)
        return MEDAL_BRONZE;
    return MEDAL_NONE;
}

#include "game/gameplay/DistinctionConfig.h"

#include "core/reflection/PropertyTemplates.h"

ClassDescriptor* DistinctionLevels::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = DistinctionLevels;
    descriptor = DeclareClass(className ? className : "DistinctionLevels", nullptr, nullptr);
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Bronze", &C::bronze));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Silver", &C::silver));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Gold", &C::gold));
    return descriptor;
}

ClassDescriptor* DistinctionConfig::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = DistinctionConfig;
    descriptor =
        DeclareClass(className ? className : "DistinctionConfig", nullptr, &CreateReflectedObject<DistinctionConfig>);
    descriptor->AddProperty(MakeEmbeddedProperty("Ruthlessness", &C::ruthlessness));
    descriptor->AddProperty(MakeEmbeddedProperty("Efficiency", &C::efficiency));
    return descriptor;
}

uint32_t DistinctionConfig::GetMedalLevel(uint32_t distinctionIndex, float value) const
{
    if (distinctionIndex > kEfficiency)
        return MEDAL_NONE;
    const DistinctionLevels& levels = distinctionIndex == kRuthlessness ? ruthlessness : efficiency;
    if (value >= levels.gold)
        return MEDAL_GOLD;
    if (value >= levels.silver)
        return MEDAL_SILVER;
    if (value >= levels.bronze)
        return MEDAL_BRONZE;
    return MEDAL_NONE;
}

static const ClassRegistration registerDistinctionLevels(&DistinctionLevels::GetStaticClassDescriptor);
static const ClassRegistration registerDistinctionConfig(&DistinctionConfig::GetStaticClassDescriptor);

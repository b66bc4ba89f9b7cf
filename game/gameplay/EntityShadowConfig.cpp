#include "game/gameplay/EntityShadowConfig.h"

#include "core/reflection/PropertyTemplates.h"

ClassDescriptor* EntityShadowConfig::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = EntityShadowConfig;
    descriptor = DeclareClass(className ? className : "EntityShadowConfig", nullptr, nullptr);
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("BodyMapping", &C::bodyMapping));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("ScaleAndOffset", &C::scaleAndOffset));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("HeadMapping", &C::headMapping));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("HeadScaleAndOffset", &C::headScaleAndOffset));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("MaxHeadShadowOffset", &C::maxHeadShadowOffset));
    return descriptor;
}

bool EntityShadowConfig::HasBodyMapping() const
{
    return bodyMapping.x != bodyMapping.z && bodyMapping.y != bodyMapping.w;
}

void EntityShadowConfig::FillShadowParams(EntityShadowParams& params, uint8_t flags) const
{
    if (!HasBodyMapping())
        return;
    params.bodyMapping = bodyMapping;
    params.headMapping = headMapping;
    params.headScaleAndOffset = headScaleAndOffset;
    params.scaleAndOffset = scaleAndOffset;
    params.maxHeadShadowOffset = maxHeadShadowOffset;
    params.flags = flags;
    params.isSet = true;
}

static const ClassRegistration registerEntityShadowConfig(&EntityShadowConfig::GetStaticClassDescriptor);

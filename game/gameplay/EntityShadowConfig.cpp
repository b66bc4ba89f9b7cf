/*
 * Registers the shadow record for reflection and copies it into the shadow parameters of a kind.
 * HasBodyMapping decides whether FillShadowParams copies anything at all.
 */
#include "game/gameplay/EntityShadowConfig.h"

#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(EntityShadowConfig, "EntityShadowConfig", ReflectionRoot)
{
    using C = EntityShadowConfig;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("BodyMapping", &C::bodyMapping));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("ScaleAndOffset", &C::scaleAndOffset));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("HeadMapping", &C::headMapping));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("HeadScaleAndOffset", &C::headScaleAndOffset));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("MaxHeadShadowOffset", &C::maxHeadShadowOffset));
}

bool EntityShadowConfig::HasBodyMapping() const
{
    // The corners are (x, y) and (z, w). A mapping of (0, 0, 0.5, 0) fails because y equals w,
    // while swapped corners still pass.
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
    // Set only on this path; a call that returned early leaves an earlier mark standing.
    params.isSet = true;
}

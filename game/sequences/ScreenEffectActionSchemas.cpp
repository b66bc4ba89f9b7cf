#include "game/sequences/ScreenEffectActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionFadeSchema, "SequenceActionFade", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_COLOR>("StartColor", &SequenceActionFadeSchema::startColor_));
    descriptor->AddProperty(MakeProperty<PROPERTY_COLOR>("EndColor", &SequenceActionFadeSchema::endColor_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionHideFadeSchema, "SequenceActionHideFade", SequenceAction)
{
}

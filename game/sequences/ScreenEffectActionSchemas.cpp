/*
 * Each block ties the property names of one action to the fields of its schema class, and
 * registers the class under the action's name with SequenceAction as its base. The strings are
 * what the outside sees, so a field can be renamed freely, but a changed string no longer matches
 * existing data.
 */
#include "game/sequences/ScreenEffectActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionFadeSchema, "SequenceActionFade", SequenceAction)
{
    // The fields are protected, so these member pointers compile only because the descriptor's
    // body has the class's access.
    descriptor->AddProperty(MakeProperty<PROPERTY_COLOR>("StartColor", &SequenceActionFadeSchema::startColor_));
    descriptor->AddProperty(MakeProperty<PROPERTY_COLOR>("EndColor", &SequenceActionFadeSchema::endColor_));
}

// Empty because the action has no parameters beyond those of its base.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionHideFadeSchema, "SequenceActionHideFade", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionQuakeSchema, "SequenceActionQuake", SequenceAction)
{
    using C = SequenceActionQuakeSchema;
    // shakeStarted_ is deliberately absent from this list: it is run-time state that OnBegin and
    // OnEnd maintain, not a parameter.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("XAmplitude", &C::xAmplitude_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("XFrequency", &C::xFrequency_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("YAmplitude", &C::yAmplitude_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("YFrequency", &C::yFrequency_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("RGBShiftScale", &C::rgbShiftScale_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("ConstantScale", &C::constantScale_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionActivateFseSchema, "SequenceActionActivateFse", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &SequenceActionActivateFseSchema::name_));
    // Zero and negative values are not refused here but when the action begins.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Time", &SequenceActionActivateFseSchema::blendTime_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlinkEntitySchema, "SequenceActionBlinkEntity", SequenceAction)
{
    using C = SequenceActionBlinkEntitySchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Speed", &C::speed_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Red", &C::red_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Green", &C::green_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Blue", &C::blue_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Enable", &C::enable_));
}

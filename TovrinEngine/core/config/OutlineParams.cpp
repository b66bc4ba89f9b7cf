/*
 * Gives the six outline fields their property names, so that ProjectConfig can embed the record
 * twice with separate values.
 */
#include "core/config/OutlineParams.h"

#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(OutlineParams, "OutlineParams", ReflectionRoot)
{
    using C = OutlineParams;
    ClassDescriptor* d = descriptor;
    // The four colours carry PROPERTYFLAG_COLOR; the two floats after them are registered without
    // a flag.
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color hostile", &C::colorHostile, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color friendly", &C::colorFriendly, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color neutral", &C::colorNeutral, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color hero", &C::colorHero, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Dilatation kernel size", &C::dilateKernelSize));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Softness", &C::softness));
}

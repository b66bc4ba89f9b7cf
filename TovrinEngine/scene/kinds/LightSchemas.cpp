// The light template's and entity's data apart from their behaviour: a
// program that only reads light data (the content tools) links no render
// side light or debug drawing through them.

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/KindTemplateDefaults.h"
#include "scene/kinds/LightEntity.h"

namespace {

// The order follows the LightType values, Point at 0 up to Directional ambient at 3, and a null
// pointer ends the list. A new type needs its name at the index of its value.
const char* const kLightTypeNames[] = {"Point", "Spot", "Tube", "Directional ambient", nullptr};
// The position in this list is the stored mode, which UpdateLight narrows to eight bits for the
// directional ambient light.
const char* const kTwoSidedModeNames[] = {"Single sided", "Double sided", "Gooch lighting", nullptr};

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(LightTemplateSchema, "LightTemplate", EntityTemplate)
{
    descriptor->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED>("Light type", &LightTemplateSchema::lightType_, kLightTypeNames));
    EntityTypeHierarchy::SetEntry(ENTITY_LIGHT, ENTITY_NULL, "LightTemplate");
}

LightTemplateSchema::LightTemplateSchema()
{
    SetType(ENTITY_LIGHT);
    // The colour is written through the reflected property; if EntityTemplate had no property of
    // that name, its default colour would stay.
    entitykinds::SetWireframeColor(*this, HDRColor(0, 255, 0, 255, 1.0f));
}

// Goes by the registered name, so this code needs no reference to LightEntity's constructor;
// LightTemplate overrides it and constructs the entity directly.
Entity* LightTemplateSchema::CreateEntityInstance()
{
    return CreateRegisteredEntity(GetEntityClassName());
}

// Registered under the name "LightEntity", the one that the template's GetEntityClassName returns.
TOVRIN_CLASS_DESCRIPTOR(LightEntitySchema, "LightEntity", Entity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", &LightEntitySchema::color_, PROPERTYFLAG_COLOR));
    // Descriptors are searched by the exact property name, so the spelling is part of the
    // interface: a changed text is a different property to any lookup.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Specualar multiplier", &LightEntitySchema::specular_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Start falloff", &LightEntitySchema::startFalloff_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("End falloff", &LightEntitySchema::endFalloff_));
    // The groups do not depend on the light type: every light carries all these properties, and
    // UpdateLight picks the ones its type uses.
    d->AddProperty(MakeGroup("Spotlight specific"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Spotlight width", &LightEntitySchema::spotWidth_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Spotlight softness", &LightEntitySchema::spotSoftness_));
    d->AddProperty(MakeGroup("Tube specific"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Tube length", &LightEntitySchema::tubeLength_));
    d->AddProperty(MakeGroup("Directional ambient specific"));
    d->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED>("Two sided mode", &LightEntitySchema::twoSidedMode_, kTwoSidedModeNames));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Wrap around factor", &LightEntitySchema::wrapAround_));
    d->AddProperty(
        MakeProperty<PROPERTY_COLOR>("Secondary color", &LightEntitySchema::secondaryColor_, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Side color", &LightEntitySchema::sideColor_));
    d->AddProperty(MakeGroup("Mask"));
    // Only the file name is kept here; LightEntity::UpdateLight turns it into a texture.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Mask texture file name", &LightEntitySchema::maskTextureName_,
                                                     PROPERTYFLAG_RESOURCE, "Textures"));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Mask texture rotation", &LightEntitySchema::maskRotation_));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Mask texture scale", &LightEntitySchema::maskScale_));
}

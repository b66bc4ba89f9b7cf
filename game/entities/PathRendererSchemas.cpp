#include "game/entities/PathRendererSchemas.h"

#include "game/entities/GameEntityClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityRenderingFlags.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"

namespace {

const char* const kBlendModes[] = {"None",     "Alpha",    "Add",          "Add+Alpha", "Inv alpha",
                                   "Subtract", "Modulate", "Modulate inv", "Min",       nullptr};

}  // namespace

// --- the template ------------------------------------------------------------------------------------------

VKTPathRendererTemplateSchema::VKTPathRendererTemplateSchema()
{
    SetType(ENTITY_VKT_PATHRENDERER);
}

TOVRIN_CLASS_DESCRIPTOR(VKTPathRendererTemplateSchema, "VKTPathRendererTemplate", EntityTemplate)
{
    using C = VKTPathRendererTemplateSchema;
    ClassDescriptor* d = descriptor;
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_PATHRENDERER, ENTITY_UNKNOWN, "VKTPathRendererTemplate");
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Smoothness", &C::smoothness_));
    d->AddProperty(MakeGroup("Tactical mode"));
    d->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("Texture file name", &C::texture_, PROPERTYFLAG_RESOURCE, "Textures"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Blend mode", &C::blendMode_, kBlendModes));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Width", &C::width_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Level", &C::level_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Depth offset", &C::depthOffset_));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", &C::color_));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Signal color", &C::signalColor_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Signal timeout", &C::signalTimeout_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Signal velocity", &C::signalVelocity_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mapping scale", &C::mappingScale_));
    d->AddProperty(MakeGroup("Battlefield mode"));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Battlefield texture file name", &C::bfTexture_,
                                                     PROPERTYFLAG_RESOURCE, "Textures"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Battlefield Blend mode", &C::bfBlendMode_, kBlendModes));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Battlefield width", &C::bfWidth_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Battlefield level", &C::bfLevel_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Battlefield depth offset", &C::bfDepthOffset_));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Battlefield color", &C::bfColor_));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Battlefield signal color", &C::bfSignalColor_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Battlefield signal timeout", &C::bfSignalTimeout_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Battlefield signal velocity", &C::bfSignalVelocity_));
}

VKTPathRendererTemplateSchema::Look VKTPathRendererTemplateSchema::GetLook(bool battlefield) const
{
    Look look;
    look.texture = battlefield ? bfTexture_ : texture_;
    look.blendMode = battlefield ? bfBlendMode_ : blendMode_;
    look.width = battlefield ? bfWidth_ : width_;
    look.level = battlefield ? bfLevel_ : level_;
    look.depthOffset = battlefield ? bfDepthOffset_ : depthOffset_;
    look.color = battlefield ? bfColor_ : color_;
    look.signalColor = battlefield ? bfSignalColor_ : signalColor_;
    look.signalTimeout = battlefield ? bfSignalTimeout_ : signalTimeout_;
    look.signalVelocity = battlefield ? bfSignalVelocity_ : signalVelocity_;
    return look;
}

Entity* VKTPathRendererTemplateSchema::CreateEntityInstance()
{
    return CreateRegisteredEntity(GetEntityClassName());
}

// --- the entity --------------------------------------------------------------------------------------------

VKTPathRendererEntitySchema::VKTPathRendererEntitySchema()
{
    RaiseEnforcedRenderingFlags(*this, kEnforcedRendering);
}

TOVRIN_CLASS_DESCRIPTOR(VKTPathRendererEntitySchema, "VKTPathRendererEntity", Entity)
{
}

// The graph template's and entity's data apart from their behaviour: a
// program that only reads road networks (the content tools) links no shader
// programs, textures, network upkeep or road band through them.

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityRenderingFlags.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/roads/GraphEntity.h"
#include "scene/roads/GraphTemplate.h"
#include "scene/roads/RoadTemplateColor.h"

namespace {

const char* const kBlendModeNames[] = {"None",     "Alpha",    "Add",          "Add+Alpha", "Inv alpha",
                                       "Subtract", "Modulate", "Modulate inv", "Min",       nullptr};

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(GraphTemplateSchema, "GraphTemplate", EntityTemplate)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Node template", &GraphTemplateSchema::nodeTemplate_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Width", &GraphTemplateSchema::width_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Texture", &GraphTemplateSchema::texture_, PROPERTYFLAG_RESOURCE,
                                                     "Textures"));
    d->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED>("Blend mode", &GraphTemplateSchema::blendMode_, kBlendModeNames));
    // The property's name is spelled as the data files spell it.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mappnig size", &GraphTemplateSchema::mappingSize_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Cut off nasty ends", &GraphTemplateSchema::cutOffNastyEnds_));
    EntityTypeHierarchy::SetEntry(ENTITY_GRAPH, ENTITY_NULL, "GraphTemplate");
}

GraphTemplateSchema::GraphTemplateSchema() : nodeTemplate_("Graph/GraphNode")
{
    SetType(ENTITY_GRAPH);
    SetRoadTemplateColor(*this, HDRColor(58, 179, 214, 255, 1.0f));
}

Entity* GraphTemplateSchema::CreateEntityInstance()
{
    return CreateRegisteredEntity(GetEntityClassName());
}

TOVRIN_CLASS_DESCRIPTOR(GraphEntitySchema, "GraphEntity", Entity)
{
    descriptor->AddProperty(MakeAccessorProperty<PROPERTY_BOUNDINGBOX, BoundingBox4>(
        "Local bounding box", &GraphEntitySchema::GetLocalBoxProperty, &GraphEntitySchema::SetLocalBoxProperty,
        PROPERTYFLAG_ENGINE_MAINTAINED));
}

GraphEntitySchema::GraphEntitySchema()
{
    RaiseEnforcedRenderingFlags(*this, kGraphEnforcedRendering);
    RaiseFlag(ENTITYFLAG_ANIMATED, false);
}

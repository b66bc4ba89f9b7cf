#include "scene/roads/GraphTemplate.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/roads/GraphEntity.h"
#include "scene/roads/RoadTemplateColor.h"

namespace {

const char* const kBlendModeNames[] = {"None",      "Alpha",    "Add",          "Add+Alpha", "Inv alpha",
                                       "Subtract",  "Modulate", "Modulate inv", "Min",       nullptr};

} // namespace

ClassDescriptor* GraphTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "GraphTemplate", EntityTemplate::GetStaticClassDescriptor(),
                              &CreateReflectedObject<GraphTemplate>);
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Node template", &GraphTemplate::nodeTemplate_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Width", &GraphTemplate::width_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Texture", &GraphTemplate::texture_, PROPERTYFLAG_RESOURCE,
                                                     "Textures"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Blend mode", &GraphTemplate::blendMode_, kBlendModeNames));
    // The property's name is spelled as the data files spell it.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mappnig size", &GraphTemplate::mappingSize_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Cut off nasty ends", &GraphTemplate::cutOffNastyEnds_));
    EntityTypeHierarchy::SetEntry(ENTITY_GRAPH, ENTITY_NULL, "GraphTemplate");
    return descriptor;
}

static const ClassRegistration registerGraphTemplate(&GraphTemplate::GetStaticClassDescriptor);

GraphTemplate::GraphTemplate() : nodeTemplate_("Graph/GraphNode")
{
    SetType(ENTITY_GRAPH);
    SetRoadTemplateColor(*this, HDRColor(58, 179, 214, 255, 1.0f));
}

GraphTemplate::~GraphTemplate() = default;

Entity* GraphTemplate::CreateEntityInstance()
{
    return new GraphEntity;
}

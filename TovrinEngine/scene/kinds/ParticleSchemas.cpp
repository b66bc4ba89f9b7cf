// The particle template's and entity's data apart from their behaviour: a
// program that only reads particle definitions (the content tools) links no
// emitter, resource preparation or drawing through them.

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/KindTemplateDefaults.h"
#include "scene/kinds/ParticleEntity.h"

TOVRIN_CLASS_DESCRIPTOR(ParticleTemplateSchema, "ParticleTemplate", EntityTemplate)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Offscreen processing enabled", &ParticleTemplateSchema::offscreenProcessing_));
    descriptor->AddProperty(MakeEmbeddedProperty("Particle system definition", &ParticleTemplateSchema::definition_));
    EntityTypeHierarchy::SetEntry(ENTITY_PARTICLE, ENTITY_NULL, "ParticleTemplate");
}

ParticleTemplateSchema::ParticleTemplateSchema()
{
    SetType(ENTITY_PARTICLE);
    entitykinds::SetWireframeColor(*this, HDRColor(0, 102, 0, 255, 1.0f));
}

Entity* ParticleTemplateSchema::CreateEntityInstance()
{
    return CreateRegisteredEntity(GetEntityClassName());
}

TOVRIN_CLASS_DESCRIPTOR(ParticleEntitySchema, "ParticleEntity", Entity)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Spawn in editor", &ParticleEntitySchema::spawnInEditor_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Spawn in game", &ParticleEntitySchema::spawnInGame_));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Display real bounding box", &ParticleEntitySchema::displayRealBox_));
}

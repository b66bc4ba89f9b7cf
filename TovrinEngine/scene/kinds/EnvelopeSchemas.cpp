// The envelope templates and the envelope entities' schemas, apart from the
// entities' playback and tint: a program that only reads envelope data (the
// content tools) links none of the entities' behaviour through them. The
// templates make their entities by registered class name.

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/EnvelopeEntities.h"

// --- templates ----------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(ColorEnvelopeTemplate, "ColorEnvelopeTemplate", EntityTemplate)
{
    descriptor->AddProperty(MakeEmbeddedProperty("Envelope", &ColorEnvelopeTemplate::envelope_));
    EntityTypeHierarchy::SetEntry(ENTITY_COLOR_ENVELOPE, ENTITY_NULL, "ColorEnvelopeTemplate");
}

ColorEnvelopeTemplate::ColorEnvelopeTemplate() : envelope_(ENVELOPECOMBINE_MULTIPLY, HDRColor::WHITE)
{
    SetType(ENTITY_COLOR_ENVELOPE);
}

Entity* ColorEnvelopeTemplate::CreateEntityInstance()
{
    return CreateRegisteredEntity(GetEntityClassName());
}

TOVRIN_CLASS_DESCRIPTOR(VectorEnvelopeTemplate, "VectorEnvelopeTemplate", EntityTemplate)
{
    descriptor->AddProperty(MakeEmbeddedProperty("Envelope", &VectorEnvelopeTemplate::envelope_));
    EntityTypeHierarchy::SetEntry(ENTITY_VECTOR_ENVELOPE, ENTITY_NULL, "VectorEnvelopeTemplate");
}

VectorEnvelopeTemplate::VectorEnvelopeTemplate() : envelope_(ENVELOPECOMBINE_MULTIPLY, Vector(1, 1, 1, 1))
{
    SetType(ENTITY_VECTOR_ENVELOPE);
}

Entity* VectorEnvelopeTemplate::CreateEntityInstance()
{
    return CreateRegisteredEntity(GetEntityClassName());
}

// --- entities ---------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(ColorEnvelopeEntitySchema, "ColorEnvelopeEntity", Entity)
{
}

TOVRIN_CLASS_DESCRIPTOR(VectorEnvelopeEntitySchema, "VectorEnvelopeEntity", Entity)
{
}

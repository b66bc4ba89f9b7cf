#include "scene/kinds/EnvelopeEntities.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"

// --- templates ----------------------------------------------------------------------------------

ClassDescriptor* ColorEnvelopeTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "ColorEnvelopeTemplate",
                              EntityTemplate::GetStaticClassDescriptor(), &CreateReflectedObject<ColorEnvelopeTemplate>);
    descriptor->AddProperty(MakeEmbeddedProperty("Envelope", &ColorEnvelopeTemplate::envelope_));
    EntityTypeHierarchy::SetEntry(ENTITY_COLOR_ENVELOPE, ENTITY_NULL, "ColorEnvelopeTemplate");
    return descriptor;
}

static const ClassRegistration registerColorEnvelopeTemplate(&ColorEnvelopeTemplate::GetStaticClassDescriptor);

ColorEnvelopeTemplate::ColorEnvelopeTemplate() : envelope_(ENVELOPECOMBINE_MULTIPLY, HDRColor::WHITE)
{
    SetType(ENTITY_COLOR_ENVELOPE);
}

Entity* ColorEnvelopeTemplate::CreateEntityInstance()
{
    return new ColorEnvelopeEntity;
}

ClassDescriptor* VectorEnvelopeTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "VectorEnvelopeTemplate",
                              EntityTemplate::GetStaticClassDescriptor(), &CreateReflectedObject<VectorEnvelopeTemplate>);
    descriptor->AddProperty(MakeEmbeddedProperty("Envelope", &VectorEnvelopeTemplate::envelope_));
    EntityTypeHierarchy::SetEntry(ENTITY_VECTOR_ENVELOPE, ENTITY_NULL, "VectorEnvelopeTemplate");
    return descriptor;
}

static const ClassRegistration registerVectorEnvelopeTemplate(&VectorEnvelopeTemplate::GetStaticClassDescriptor);

VectorEnvelopeTemplate::VectorEnvelopeTemplate() : envelope_(ENVELOPECOMBINE_MULTIPLY, Vector(1, 1, 1, 1))
{
    SetType(ENTITY_VECTOR_ENVELOPE);
}

Entity* VectorEnvelopeTemplate::CreateEntityInstance()
{
    return new VectorEnvelopeEntity;
}

// --- entities ---------------------------------------------------------------------------------------

ClassDescriptor* ColorEnvelopeEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    // No creator: entities come from their templates.
    descriptor = DeclareClass(className ? className : "ColorEnvelopeEntity", Entity::GetStaticClassDescriptor(), nullptr);
    return descriptor;
}

static const ClassRegistration registerColorEnvelopeEntity(&ColorEnvelopeEntity::GetStaticClassDescriptor);

const ColorEnvelopeTemplate* ColorEnvelopeEntity::EnvelopeTemplate() const
{
    return dynamic_cast<const ColorEnvelopeTemplate*>(GetTemplate());
}

void ColorEnvelopeEntity::UpdateBlockRenderingMask()
{
    Entity::UpdateBlockRenderingMask();
    if (const ColorEnvelopeTemplate* owner = EnvelopeTemplate())
        owner->GetEnvelope().ResetCursor(cursor_);
}

bool ColorEnvelopeEntity::Advance(float seconds)
{
    const ColorEnvelopeTemplate* owner = EnvelopeTemplate();
    return !owner || owner->GetEnvelope().AdvanceCursor(cursor_, seconds);
}

HDRColor ColorEnvelopeEntity::Evaluate() const
{
    const ColorEnvelopeTemplate* owner = EnvelopeTemplate();
    return owner ? owner->GetEnvelope().Evaluate(cursor_) : HDRColor::WHITE;
}

ClassDescriptor* VectorEnvelopeEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "VectorEnvelopeEntity", Entity::GetStaticClassDescriptor(), nullptr);
    return descriptor;
}

static const ClassRegistration registerVectorEnvelopeEntity(&VectorEnvelopeEntity::GetStaticClassDescriptor);

const VectorEnvelopeTemplate* VectorEnvelopeEntity::EnvelopeTemplate() const
{
    return dynamic_cast<const VectorEnvelopeTemplate*>(GetTemplate());
}

void VectorEnvelopeEntity::UpdateBlockRenderingMask()
{
    Entity::UpdateBlockRenderingMask();
    if (const VectorEnvelopeTemplate* owner = EnvelopeTemplate())
        owner->GetEnvelope().ResetCursor(cursor_);
}

bool VectorEnvelopeEntity::Advance(float seconds)
{
    const VectorEnvelopeTemplate* owner = EnvelopeTemplate();
    return !owner || owner->GetEnvelope().AdvanceCursor(cursor_, seconds);
}

Vector VectorEnvelopeEntity::Evaluate() const
{
    const VectorEnvelopeTemplate* owner = EnvelopeTemplate();
    return owner ? owner->GetEnvelope().Evaluate(cursor_) : Vector(1, 1, 1, 1);
}

// The entity's links to objects owned by other threads and layers: its
// rendering context (renderer thread), its sound proxy (sound thread) and its
// trigger tracking. The entity changes them only through these functions.
//
// Render objects come from the drawable entity kinds (CreateRenderingContext);
// an entity without one skips every command below. Each command is posted to
// the renderer thread as an object command of EntityRenderingContext (place 0,
// copy pass 1, release 2, transform 3, layer 4, base colour 6, visible 8),
// through the context's virtual operations: nothing here reaches the
// renderer itself.
// Trigger tracking lives in TriggerTracking.cpp.

#include "scene/Entity.h"

#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityRenderingContext.h"
#include "scene/EntityRenderingFlags.h"
#include "scene/EntityTemplate.h"
#include "scene/TriggerTracking.h"
#include "scene/services/EntitySoundProxy.h"

void Entity::ReleaseRenderingContextObject()
{
    // The object is deleted on the renderer thread after every command posted before.
    EntityRenderingContext* context = renderingContext_;
    renderingContext_ = nullptr;
    if (context)
        context->Release();
}

void Entity::PostRenderingPlace()
{
    if (renderingContext_)
        renderingContext_->PostPlace();
}

void Entity::PostRenderingTransform()
{
    if (renderingContext_)
        renderingContext_->PostTransform(globalMatrix_, GetInversedGlobalLocationMatrix(), IsMirrored() ? 1 : 0,
                                         localBox_);
}

void Entity::PostRenderingLayer()
{
    if (renderingContext_)
        renderingContext_->PostLayer(layer_);
}

void Entity::PostRenderingVisible(bool visible)
{
    if (renderingContext_)
        renderingContext_->PostVisible(visible);
}

void Entity::PostRenderingBaseColor()
{
    if (renderingContext_)
        renderingContext_->PostBaseColor(template_ ? template_->GetWireframeColor().ToVector() : Vector(1, 1, 1, 1));
}

void Entity::PostRenderingCopyPass(const EntityRenderingContext* other)
{
    if (renderingContext_)
        renderingContext_->PostCopyPass(other);
}

void Entity::SubmitRenderingContext(uint32_t flags)
{
    if (renderingContext_)
        renderingContext_->SubmitToRenderer(flags);
}

bool Entity::GetRenderingContextBounds(BoundingBox4& out) const
{
    return renderingContext_ && renderingContext_->GetCurrentBounds(out);
}

void Entity::SendSoundProxyLocation()
{
    SendEntitySoundLocation(this);
}

void Entity::ReleaseSoundProxy()
{
    ReleaseEntitySoundProxy(this);
}

void Entity::UpdateTriggerTracking()
{
    if (triggerTracking_)
        TriggerTracking::QueueUpdate(this);
}

void Entity::StartTriggerTracking()
{
    TriggerTracking::StartTracking(this);
}

void Entity::EndTriggerTracking()
{
    if (triggerTracking_)
        TriggerTracking::StopTracking(this);
}

void RaiseEnforcedRenderingFlags(Entity& entity, uint32_t bits)
{
    const PropertyDescriptor* property = Entity::GetStaticClassDescriptor()->FindProperty("Enforced rendering flags");
    if (!property)
        return;
    const uint32_t value = entity.GetEnforcedRenderingFlags() | bits;
    BinaryReader reader(&value, sizeof(value));
    property->ReadBinary(reader, ToReflectedObject(static_cast<RTTIPropertiesBase*>(&entity)), 0);
}

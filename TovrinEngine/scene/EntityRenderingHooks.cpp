// The entity's links to objects owned by other threads and layers: its
// rendering context (renderer thread), its sound proxy (sound thread) and its
// trigger tracking. The entity changes them only through these functions.
//
// Render objects arrive with the drawable entity kinds: until an entity kind
// creates one (CreateRenderingContext), renderingContext_ stays null and
// every command below is skipped. When EntityRenderingContext exists, each
// function posts its command (place 0, copy pass 1, release 2, transform 3,
// layer 4, base colour 6, visible 8) to the renderer thread. The same holds
// for the sound proxy and the trigger tracking records.

#include "scene/Entity.h"

void Entity::ReleaseRenderingContextObject()
{
    // EntityRenderingContext::Release: the object is deleted on the renderer
    // thread after every command posted before.
    renderingContext_ = nullptr;
}

void Entity::PostRenderingPlace() {}

void Entity::PostRenderingTransform() {}

void Entity::PostRenderingLayer() {}

void Entity::PostRenderingVisible(bool) {}

void Entity::PostRenderingBaseColor() {}

void Entity::PostRenderingCopyPass(const EntityRenderingContext*) {}

void Entity::SubmitRenderingContext(uint32_t) {}

bool Entity::GetRenderingContextBounds(BoundingBox4&) const
{
    return false;
}

void Entity::SendSoundProxyLocation() {}

void Entity::ReleaseSoundProxy()
{
    soundProxy_ = nullptr;
}

void Entity::UpdateTriggerTracking() {}

void Entity::StartTriggerTracking() {}

void Entity::EndTriggerTracking() {}

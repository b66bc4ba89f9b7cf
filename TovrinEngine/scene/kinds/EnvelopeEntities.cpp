#include "scene/kinds/EnvelopeEntities.h"

#include "scene/kinds/CompoundEntity.h"
#include "scene/kinds/LightEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/services/EntityClocks.h"
#include "scene/services/EntityScheduling.h"

namespace {

// The colour a tinted entity shows now: a light's "Color", otherwise the
// local colour of a compound or a mesh.
HDRColor CurrentTintColor(const Entity& entity)
{
    if (const auto* light = dynamic_cast<const LightEntity*>(&entity))
        return light->GetColor();
    return entity.GetLocalColor();
}

void ApplyTint(Entity& entity, const HDRColor& colour)
{
    if (auto* light = dynamic_cast<LightEntity*>(&entity))
        light->SetColorValue(colour);
    else if (auto* compound = dynamic_cast<CompoundEntity*>(&entity))
        compound->SetLocalColorValue(colour);
    else if (auto* mesh = dynamic_cast<MeshEntity*>(&entity))
        mesh->SetLocalColorValue(colour);
}

}  // namespace

// --- entities ---------------------------------------------------------------------------------------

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

bool ColorEnvelopeEntity::TakesTint(const Entity* entity)
{
    return dynamic_cast<const LightEntity*>(entity) || dynamic_cast<const CompoundEntity*>(entity) ||
           dynamic_cast<const MeshEntity*>(entity);
}

bool ColorEnvelopeEntity::Tint(float seconds)
{
    Entity* parent = GetParent();
    if (!TakesTint(parent))
        return false;
    // A new parent (or the first tint) keeps its own colour as the base.
    if (tinted_.Get() != parent) {
        tinted_ = parent;
        tintBase_ = CurrentTintColor(*parent);
    }
    Advance(seconds);
    HDRColor colour = tintBase_;
    colour.Modulate(Evaluate());
    ApplyTint(*parent, colour);
    return true;
}

void ColorEnvelopeEntity::OnInitialized()
{
    Entity::OnInitialized();
    // Only a running game advances the tint; without one the parent keeps its colour.
    if (!GetGameEntityScheduler() || !TakesTint(GetParent()))
        return;
    lastTint_ = GetEntityClockTime(ENTITYCLOCK_GAME);
    Tint(0.0f);
    DeleteCallbacks(this, kTintCallback);
    ScheduleCallback(this, kTintCallback, kTintInterval, SCRIPTCALL_GAMETIME | SCRIPTCALL_REPEAT);
}

void ColorEnvelopeEntity::OnScheduledCallback(uint32_t callbackId)
{
    if (callbackId != kTintCallback) {
        Entity::OnScheduledCallback(callbackId);
        return;
    }
    const Time now = GetEntityClockTime(ENTITYCLOCK_GAME);
    const float seconds = now > lastTint_ ? (now - lastTint_).ToSeconds() : 0.0f;
    lastTint_ = now;
    // A parent that takes no colour (moved away) ends the tint.
    if (!Tint(seconds))
        DeleteCallbacks(this, kTintCallback);
}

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

/*
 * Runs a visual effect in the scene by driving a render object through its commands and timing it
 * with callbacks. CreateRenderingContext makes the render object and remembers it with its
 * context; the other methods reach it through GetEffect, which gives null once the entity holds
 * another context. Restart replaces the object and sets up its callbacks again.
 * OnScheduledCallback then carries the effect on: the finish check leads to deletion, and the
 * bounds update repeats until bounds arrive or are ruled out. A custom spawner belongs to the
 * entity and outlives the single render object.
 */
#include "scene/kinds/SFXEntity.h"

#include "core/math/RandomGenerator.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "render/RendererPosts.h"
#include "render/particles/ParticleSpawner.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/KindTemplateDefaults.h"
#include "scene/kinds/SFXEntityPool.h"
#include "scene/services/EntityScheduling.h"

namespace {

// Rendering flags the definition decides.
constexpr uint32_t kDefinitionRenderingFlags = 32 | 64 | 128 | 512;
// 256 lies outside the definition's mask, so ApplyRenderingFlags leaves it alone; 512 stays the
// definition's decision.
constexpr uint32_t kPlacedRenderingFlags = 32 | 64 | 128 | 256;
constexpr float kBoundsRepeatSeconds = 0.2f;

// A fresh value in [0, 1) for the effects' timings: the state before the
// step. The timings draw from a generator of their own, not the engine's:
// how often an effect is checked depends on how far the render thread has
// come, and the gameplay's draws must not follow that (seeded runs repeat).
float DrawRandom()
{
    static RandomGenerator generator = [] {
        RandomGenerator seeded;
        seeded.SetState(0x2545F491u);
        return seeded;
    }();
    // The upper 16 bits become the fraction: a state of 0x80000000 gives 32768 / 65536 = 0.5, and
    // the largest result is 65535 / 65536, just below 1.
    const uint32_t state = generator.GetState();
    generator.Step();
    return float(state >> 16) * (1.0f / 65536.0f);
}

}  // namespace

void* SFXEntity::operator new(size_t bytes)
{
    return SFXEntityPool::Take(bytes);
}

// The class is final and its destructor virtual, so bytes is the size operator new was given, even
// when deleted through a base pointer.
void SFXEntity::operator delete(void* block, size_t bytes)
{
    SFXEntityPool::Give(block, bytes);
}

SFXEntity::~SFXEntity()
{
    ParticleSpawner::ReleaseOnRenderThread(spawner_);
    spawner_ = nullptr;
}

// Null without a template or with one of another kind; callers test for it.
const SFXTemplate* SFXEntity::GetSFXTemplate() const
{
    return dynamic_cast<const SFXTemplate*>(GetTemplate());
}

SFXEffectObject* SFXEntity::GetEffect() const
{
    // The render object goes with the rendering context it was made as.
    return effect_ && GetRenderingContext() == effectContext_ ? effect_ : nullptr;
}

// Recomputes the four definition-driven flags as a whole, so those the definition no longer asks
// for are dropped. Definition flags 0x12, for example, raise 64 (from 0x2) and 32 (from 0x10),
// while 128 and 512 are cleared.
void SFXEntity::ApplyRenderingFlags()
{
    const SFXTemplate* sfxTemplate = GetSFXTemplate();
    const uint32_t definitionFlags = sfxTemplate ? sfxTemplate->GetDefinitionFlags() : 0;
    uint32_t raise = 0;
    if (definitionFlags & 0x2)
        raise |= 64;
    if (definitionFlags & 0x8)
        raise |= 128;
    if (definitionFlags & 0x11)
        raise |= 32;
    if (definitionFlags & 0x20)
        raise |= 512;
    entitykinds::ChangeEnforcedRenderingFlags(*this, kDefinitionRenderingFlags, raise);
}

EntityRenderingContext* SFXEntity::CreateRenderingContext()
{
    // Cleared before the early returns, so that a failed creation leaves no pointer to the
    // previous object.
    effect_ = nullptr;
    effectContext_ = nullptr;
    soundsMuted_ = false;
    const SFXTemplate* sfxTemplate = GetSFXTemplate();
    SFXEffectSystem* effects = GetSFXEffectSystem();
    if (!effects || !sfxTemplate)
        return nullptr;
    uint32_t flags = 0;
    // The entity's setting wins over the template's: PAUSEMODE_FALSE leaves the flag off even if
    // the template is active in pause.
    if (activeInPauseMode_ == PAUSEMODE_TRUE ||
        (activeInPauseMode_ == PAUSEMODE_TEMPLATE_DEFAULT && sfxTemplate->IsActiveInPauseMode()))
        flags |= SFXCONSTRUCTION_ACTIVE_IN_PAUSE;
    if (!sfxTemplate->IsOffscreenProcessingEnabled())
        flags |= SFXCONSTRUCTION_NO_OFFSCREEN_PROCESSING;
    effect_ =
        effects->CreateEffect(GetReusableId(), this, flags, sfxTemplate->GetDefinition(), GetGlobalLocationMatrix());
    if (!effect_)
        return nullptr;
    // Must be the same pointer that is returned, since GetEffect compares it with the entity's
    // context.
    effectContext_ = effect_->GetRenderingContext();
    ApplyRenderingFlags();
    // A new object knows nothing of a spawner set earlier, so it is handed over again.
    if (spawner_)
        effect_->SetCustomSpawner(spawner_);
    return effectContext_;
}

void SFXEntity::ScheduleFinishCheck()
{
    // One check only; the callback schedules the next. A draw of 0.25 gives 1.25 seconds, and the
    // random part keeps effects started together from being checked together.
    ScheduleCallback(this, CALLBACK_FINISH_CHECK, 1.0f + DrawRandom(), SCRIPTCALL_GAMETIME);
}

void SFXEntity::ScheduleBoundsUpdate(float delay)
{
    ScheduleCallback(this, CALLBACK_BOUNDS_UPDATE, delay, SCRIPTCALL_SYSTEMTIME);
}

void SFXEntity::OnInitialized()
{
    ApplyRenderingFlags();
    // The render object is made by creation unless the entity was read from
    // a scene without one; starting makes a fresh one in either case.
    const SFXTemplate* sfxTemplate = GetSFXTemplate();
    const float delay = sfxTemplate ? sfxTemplate->GetActivationDelay() : 0.0f;
    // Delays under a millisecond count as none: 0.0005 restarts here, while 2.0 stops the object
    // and lets the callback restart it two seconds later.
    if (startAtGameInit_ && delay < 0.001f) {
        Restart(false, true);
    } else {
        if (SFXEffectObject* effect = GetEffect())
            effect->Stop();
        if (startAtGameInit_)
            ScheduleCallback(this, CALLBACK_DELAYED_START, delay, SCRIPTCALL_GAMETIME);
    }
    Entity::OnInitialized();
}

void SFXEntity::Restart(bool reset, bool checkBounds)
{
    RecreateRenderingContext(true);
    // Fetched only after the recreation, which replaces the object. On failure the callbacks
    // already pending are left as they are.
    SFXEffectObject* effect = GetEffect();
    if (!effect)
        return;
    effect->Start(false, reset);
    DeleteCallbacks(this, CALLBACK_FINISH_CHECK);
    // A deletion still pending from the previous run would otherwise remove the entity while the
    // new effect plays.
    DeleteCallbacks(this, CALLBACK_DELETE);
    if (deleteAtStop_)
        ScheduleFinishCheck();
    DeleteCallbacks(this, CALLBACK_BOUNDS_UPDATE);
    boundsUpdateStopped_ = false;
    // The bounds adopted from the old object no longer count; the flag comes back when the bounds
    // update succeeds.
    entitykinds::ChangeEnforcedRenderingFlags(*this, ENFORCEDRENDERING_ADOPTBOUNDS, 0);
    if (checkBounds)
        ScheduleBoundsUpdate(0.0f);
}

void SFXEntity::OnScheduledCallback(uint32_t callbackId)
{
    switch (callbackId) {
    case CALLBACK_DELAYED_START: Restart(false, true); return;
    case CALLBACK_FINISH_CHECK: {
        SFXEffectObject* effect = GetEffect();
        const SFXTemplate* sfxTemplate = GetSFXTemplate();
        // Once finished, no further check is scheduled; the delete callback takes over after the
        // template's timeout.
        if (effect && effect->HasFinished())
            ScheduleCallback(this, CALLBACK_DELETE, sfxTemplate ? sfxTemplate->GetDeleteTimeout() : 0.0f,
                             SCRIPTCALL_GAMETIME);
        else if (deleteAtStop_)
            ScheduleFinishCheck();
        return;
    }
    case CALLBACK_DELETE:
        // Asked again because SetDeleteAtStop(false) cancels the finish check but not a deletion
        // already scheduled.
        if (deleteAtStop_)
            DeleteMe();
        return;
    case CALLBACK_BOUNDS_UPDATE: {
        if (AdoptRenderingContextBounds()) {
            entitykinds::ChangeEnforcedRenderingFlags(*this, 0, ENFORCEDRENDERING_ADOPTBOUNDS);
            const SFXTemplate* sfxTemplate = GetSFXTemplate();
            // Repeats after 0.2 to 0.4 seconds (a draw of 0.5 gives 0.3). Without constant updates
            // the first bounds received end the asking.
            if (sfxTemplate && sfxTemplate->IsConstantBoundsUpdateEnabled())
                ScheduleBoundsUpdate(kBoundsRepeatSeconds + kBoundsRepeatSeconds * DrawRandom());
        } else if (const SFXEffectObject* effect = GetEffect(); effect && !effect->MayPublishBounds()) {
            // Asking again every step would never get an answer (an effect
            // without box-expanding elements), only cost a call per step.
            boundsUpdateStopped_ = true;
        } else {
            ScheduleBoundsUpdate(0.0f);
        }
        return;
    }
    default: Entity::OnScheduledCallback(callbackId); return;
    }
}

void SFXEntity::OnAfterDeserialize(uint32_t flags)
{
    Entity::OnAfterDeserialize(flags);
    // The result may be ignored: Restart can schedule a bounds update that asks again.
    AdoptRenderingContextBounds();
}

void SFXEntity::OnAfterPlacedInLayer()
{
    Entity::OnAfterPlacedInLayer();
    entitykinds::ChangeEnforcedRenderingFlags(*this, 0, kPlacedRenderingFlags);
    // Starts the present object without Restart, so neither a finish check nor a bounds update is
    // scheduled here.
    if (SFXEffectObject* effect = GetEffect())
        effect->Start(false, false);
}

void SFXEntity::DrawSetMarkers(uint32_t flags)
{
    const bool selected = (flags & 2) != 0;
    const Vector colour =
        selected || !GetTemplate() ? Vector(1, 1, 1, 1) : GetTemplate()->GetWireframeColor().ToVector();
    if (RendererPosts* renderer = RendererPosts::GetRunningInstance()) {
        if (selected)
            renderer->DrawDebugMarker(GetGlobalLocationMatrix(), 1);
        renderer->DrawDebugBox(BoundingBox4::UNITCUBE3D, GetGlobalLocationMatrix(), colour);
        // The stored box, not GetLocalBoundingBox, which is overridden to return the unit box
        // drawn above.
        if (displayRealBox_)
            renderer->DrawDebugBox(GetStoredLocalBoundingBox(), GetGlobalLocationMatrix(), colour);
    }
    Entity::DrawSetMarkers(flags);
}

// --- script methods ---------------------------------------------------------------------------------------

void SFXEntity::SetSpeedMultiplier(float value)
{
    // The entity keeps no copy of the value, so it must be sent again after Restart; the same goes
    // for the other element, loop and rate settings below.
    if (SFXEffectObject* effect = GetEffect())
        effect->SetSpeedMultiplier(value);
}

void SFXEntity::SetSpawnRateMultiplier(float value)
{
    if (SFXEffectObject* effect = GetEffect())
        effect->SetSpawnRateMultiplier(value);
}

void SFXEntity::AdvanceTime(float seconds)
{
    if (SFXEffectObject* effect = GetEffect())
        effect->AdvanceTime(seconds);
}

void SFXEntity::SetElementLocalColor(const char* element, const Vector& colour)
{
    if (SFXEffectObject* effect = GetEffect())
        effect->SetElementLocalColor(element, colour);
}

void SFXEntity::SetElementSpeedMultiplier(const char* element, float value)
{
    if (SFXEffectObject* effect = GetEffect())
        effect->SetElementSpeedMultiplier(element, value);
}

void SFXEntity::BreakLoop(const char* loop)
{
    SFXEffectObject* effect = GetEffect();
    if (!effect)
        return;
    effect->BreakLoop(loop);
    // Otherwise an effect still waiting for its activation delay would start after all its loops
    // were broken.
    if (!loop)
        DeleteCallbacks(this, CALLBACK_DELAYED_START);
}

void SFXEntity::ActivateLoop(const char* loop)
{
    if (SFXEffectObject* effect = GetEffect())
        effect->ActivateLoop(loop);
}

void SFXEntity::SetElementValue(const char* element, float value)
{
    if (SFXEffectObject* effect = GetEffect())
        effect->SetElementValue(element, value);
}

void SFXEntity::SetFlagAndValue(uint8_t flag, float value)
{
    if (SFXEffectObject* effect = GetEffect())
        effect->SetFlagAndValue(flag, value);
}

void SFXEntity::SetSoundsMuted(bool mute, float fadeSeconds)
{
    SFXEffectObject* effect = GetEffect();
    // Unmuting what was not muted sends nothing, but muting twice sends the command again, with
    // the new fade time.
    if (!effect || (!mute && !soundsMuted_))
        return;
    soundsMuted_ = mute;
    // Flag 1 mutes and 0 unmutes; a negative fade time is sent as 0.
    effect->SetFlagAndValue(mute ? 1 : 0, fadeSeconds > 0.0f ? fadeSeconds : 0.0f);
}

void SFXEntity::SetDeleteAtStop(bool value)
{
    if (!GetEffect())
        return;
    // Only a change touches the callbacks, so setting true twice does not start a second chain of
    // checks.
    if (value != deleteAtStop_) {
        if (value)
            ScheduleFinishCheck();
        else
            DeleteCallbacks(this, CALLBACK_FINISH_CHECK);
    }
    deleteAtStop_ = value;
}

void SFXEntity::OnEffectRebuilt(SFXEffectObject* effect)
{
    // Resumes only a stopped update, since one still running would be doubled, and ignores an
    // object the entity has already replaced.
    if (!boundsUpdateStopped_ || !effect || effect != GetEffect() || !effect->MayPublishBounds())
        return;
    boundsUpdateStopped_ = false;
    ScheduleBoundsUpdate(0.0f);
}

void SFXEntity::SetCustomSpawner(ParticleSpawner* spawner)
{
    // Setting the same spawner again must not release it, as it stays in use.
    if (spawner == spawner_)
        return;
    ParticleSpawner::ReleaseOnRenderThread(spawner_);
    spawner_ = spawner;
    // Without a render object the spawner is just kept, and CreateRenderingContext passes it on
    // later.
    if (SFXEffectObject* effect = GetEffect())
        effect->SetCustomSpawner(spawner);
}

/*
 * Plays a particle template's effect through emitters that the application side creates and the
 * render side runs. The entity keeps the wanted state (spawning, lifetime multiplier, custom
 * spawner) and sends it to its rendering context, whose Post methods queue commands that
 * HandleCommand reads back and Apply carries out on the emitter. ApplyTemplate makes a new emitter
 * each time, so it attaches that one first and then sends the kept values again; a start has to
 * follow it. Templates also run emitters of their own for previews, without an entity or a
 * context.
 */
#include "scene/kinds/ParticleEntity.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/threads/CommandQueue.h"
#include "render/TovrinRenderer.h"
#include "render/particles/ParticleEmitter.h"
#include "render/particles/ParticleSpawner.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/KindTemplateDefaults.h"

#include <cstring>

namespace {

// The submission flags the emitter's pass mask decides.
constexpr uint32_t kPassRenderingFlags = 0x20 | 0x40 | 0x80;
// The deferred pass draws no particles.
constexpr uint32_t kDeferredPass = 8;
// The SFX entry of the scene parameters' colour multipliers.
constexpr int kSFXColorMultiplier = 3;

}  // namespace

// --- ParticleTemplate ----------------------------------------------------------------------------------------

void ParticleTemplate::OnPropertyChanged(const char* propertyName)
{
    // The definition's resources are prepared before the base class handles the change.
    definition_.PrepareResources(false);
    EntityTemplate::OnPropertyChanged(propertyName);
}

bool ParticleTemplate::LoadBinaryTemplate()
{
    if (!EntityTemplate::LoadBinaryTemplate())
        return false;
    // Reached only after the base load has succeeded; a failed load leaves the resources
    // unprepared.
    definition_.PrepareResources(true);
    return true;
}

Entity* ParticleTemplate::CreateEntityInstance()
{
    return new ParticleEntity;
}

// The preview's emitter starts at once, at the identity matrix and with neither the parking nor
// the in-game flag. The caller keeps it as an opaque pointer and gives it back through
// DestroyInstanceData.
void* ParticleTemplate::CreateInstanceData()
{
    ParticleEmitter* emitter = ParticleEmitter::Create(definition_, Matrix::ONE, 0);
    emitter->PostStart();
    return emitter;
}

void ParticleTemplate::DestroyInstanceData(void* instance)
{
    if (instance)
        static_cast<ParticleEmitter*>(instance)->Release();
}

int ParticleTemplate::DrawInstance(const Matrix& matrix, uint32_t flags, void* instance)
{
    auto* emitter = static_cast<ParticleEmitter*>(instance);
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (emitter && renderer) {
        // The emitter gets its new placement before the draw is requested. The wireframe below is
        // drawn even without an emitter or a renderer.
        emitter->PostTransform(matrix);
        renderer->DrawParticleEmitter(emitter, matrix, BoundingBox4::UNITCUBE3D, Vector(1, 1, 1, 1));
    }
    return DrawWireframeInOwnColor(matrix, flags);
}

// --- the render object ----------------------------------------------------------------------------------------

ParticleRenderingContext::ParticleRenderingContext(uint32_t id, ParticleEntity* entity, uint32_t constructionFlags)
    : EntityRenderingContext(id, entity, constructionFlags)
{
}

// The context owns the attached emitter through renderEmitter_; appEmitter_ is a second pointer
// for the application side and is not destroyed here.
ParticleRenderingContext::~ParticleRenderingContext()
{
    if (renderEmitter_)
        renderEmitter_->Destroy();
}

// Without a running renderer there is no queue, so the command is applied on the spot. Otherwise
// the bytes behind argument are written to the queue after the context pointer, which is why
// callers can pass the address of a local variable. If BeginObjectCommand refuses, nothing is
// written.
void ParticleRenderingContext::Post(uint32_t command, const void* argument, uint32_t bytes)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer) {
        Apply(command, argument);
        return;
    }
    if (!renderer->BeginObjectCommand(&ParticleRenderingContext::HandleCommand, command, this, bytes))
        return;
    if (bytes)
        renderer->WriteTaskBytes(argument, bytes);
}

// Reads back what Post wrote: the context pointer, then the payload. The sizes in the switch must
// match those of the Post methods, for instance four bytes for a speed and a whole pointer for an
// attach; with a wrong size the reader would go on from the wrong place.
void ParticleRenderingContext::HandleCommand(TovrinRenderer&, uint32_t command, CommandQueue& reader)
{
    ParticleRenderingContext* context = nullptr;
    if (!reader.ReadValue(context))
        return;
    // Large and aligned enough for a pointer, the biggest payload; a float uses the first part of
    // it.
    alignas(8) uint8_t argument[sizeof(void*)] = {};
    uint32_t bytes = 0;
    switch (command) {
    case COMMAND_ATTACH:
    case COMMAND_CUSTOM_SPAWNER: bytes = uint32_t(sizeof(void*)); break;
    case COMMAND_SPEED:
    case COMMAND_LIFETIME_MULTIPLIER:
    case COMMAND_EXTRA_TIME: bytes = uint32_t(sizeof(float)); break;
    case COMMAND_START:
    case COMMAND_STOP: break;
    default: return;
    }
    // The payload is read before the context is tested, so a command with a null context still
    // consumes its own bytes.
    if ((bytes && !reader.Read(argument, bytes)) || !context)
        return;
    context->Apply(command, argument);
}

void ParticleRenderingContext::Apply(uint32_t command, const void* argument)
{
    // Attach comes first because it is the one command that works without an emitter. It destroys
    // the emitter it replaces, unless the same one is attached again.
    if (command == COMMAND_ATTACH) {
        ParticleEmitter* emitter = nullptr;
        std::memcpy(&emitter, argument, sizeof(emitter));
        if (renderEmitter_ && renderEmitter_ != emitter)
            renderEmitter_->Destroy();
        renderEmitter_ = emitter;
        return;
    }
    // Other commands are dropped while no emitter is attached, so values sent before an attach are
    // lost and have to be sent after it.
    if (!renderEmitter_)
        return;
    float value = 0.0f;
    switch (command) {
    case COMMAND_START: renderEmitter_->ApplyStart(); break;
    case COMMAND_STOP: renderEmitter_->ApplyStop(); break;
    case COMMAND_SPEED:
        std::memcpy(&value, argument, sizeof(value));
        renderEmitter_->ApplySpeed(value);
        break;
    case COMMAND_LIFETIME_MULTIPLIER:
        std::memcpy(&value, argument, sizeof(value));
        renderEmitter_->ApplyLifetimeMultiplier(value);
        break;
    case COMMAND_EXTRA_TIME:
        std::memcpy(&value, argument, sizeof(value));
        renderEmitter_->ApplyExtraTime(value);
        break;
    case COMMAND_CUSTOM_SPAWNER: {
        ParticleSpawner* spawner = nullptr;
        std::memcpy(&spawner, argument, sizeof(spawner));
        renderEmitter_->ApplyCustomSpawner(spawner);
        break;
    }
    default: break;
    }
}

void ParticleRenderingContext::PostAttach(ParticleEmitter* emitter)
{
    // Switched at once, while renderEmitter_ follows when the command is applied. The application
    // side therefore no longer reads the old emitter by the time the attach destroys it.
    appEmitter_ = emitter;
    Post(COMMAND_ATTACH, &emitter, uint32_t(sizeof(emitter)));
}

void ParticleRenderingContext::PostStart()
{
    Post(COMMAND_START, nullptr, 0);
}

void ParticleRenderingContext::PostStop()
{
    Post(COMMAND_STOP, nullptr, 0);
}

void ParticleRenderingContext::PostSpeed(float multiplier)
{
    Post(COMMAND_SPEED, &multiplier, uint32_t(sizeof(multiplier)));
}

void ParticleRenderingContext::PostLifetimeMultiplier(float multiplier)
{
    Post(COMMAND_LIFETIME_MULTIPLIER, &multiplier, uint32_t(sizeof(multiplier)));
}

void ParticleRenderingContext::PostExtraTime(float seconds)
{
    Post(COMMAND_EXTRA_TIME, &seconds, uint32_t(sizeof(seconds)));
}

void ParticleRenderingContext::PostCustomSpawner(ParticleSpawner* spawner)
{
    // The queue carries the pointer, not the spawner, so the spawner has to live until the render
    // side is done with it.
    Post(COMMAND_CUSTOM_SPAWNER, &spawner, uint32_t(sizeof(spawner)));
}

// Asks the emitter last posted from the application side; without one it returns false and leaves
// out as it was.
bool ParticleRenderingContext::GetCurrentBounds(BoundingBox4& out) const
{
    return appEmitter_ && appEmitter_->GetBoundingBox(out);
}

void ParticleRenderingContext::Draw(const Matrix& matrix, const void* passData, uint32_t, uint32_t passArgumentA,
                                    uint32_t)
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderEmitter_ || !renderer || passArgumentA == kDeferredPass)
        return;
    // A pass without data counts as white and so leaves the product of the other two colours
    // unchanged.
    const Vector pass = passData ? *static_cast<const Vector*>(passData) : Vector(1, 1, 1, 1);
    const Vector sfx = gSceneLightmaps.GetCurrentParameters().colorMultipliers[kSFXColorMultiplier];
    // The object's colour is the entity's colour multiplier (the local
    // colour); the base colour is the template's wireframe colour.
    const Vector color = pass * GetLocalColor() * sfx;
    renderEmitter_->Draw(*renderer, matrix, color);
}

void ParticleRenderingContext::OnPlaced()
{
    // Reaches only an emitter that is already attached; a new one gets the entity's matrix when
    // ApplyTemplate creates it.
    if (renderEmitter_)
        renderEmitter_->ApplyTransform(GetWorldMatrix());
}

// --- ParticleEntity --------------------------------------------------------------------------------------------

ParticleEntity::~ParticleEntity()
{
    // The entity owns the custom spawner, but the emitter was given the same pointer, so the
    // release is left to the render thread.
    ParticleSpawner::ReleaseOnRenderThread(customSpawner_);
    customSpawner_ = nullptr;
}

// The type is checked before the static cast; a missing template or one of another kind gives
// null, which callers take as nothing to play.
const ParticleTemplate* ParticleEntity::GetParticleTemplate() const
{
    const EntityTemplate* entityTemplate = GetTemplate();
    if (!entityTemplate || !EntityTypeHierarchy::IsKindOf(entityTemplate->GetType(), ENTITY_PARTICLE))
        return nullptr;
    return static_cast<const ParticleTemplate*>(entityTemplate);
}

ParticleRenderingContext* ParticleEntity::GetParticleContext() const
{
    // Only CreateRenderingContext makes this entity's render object.
    return static_cast<ParticleRenderingContext*>(GetRenderingContext());
}

// Gives the context a fresh emitter made from the template's definition. The mode is stored before
// the template check, so a context created later starts from the last mode even if there was no
// template now.
void ParticleEntity::ApplyTemplate(ParticleRenderingContext& context, bool inGame)
{
    inGame_ = inGame;
    const ParticleTemplate* particleTemplate = GetParticleTemplate();
    if (!particleTemplate)
        return;
    // Parking was decided when the context was made and is read back from its construction flags;
    // the in-game bit follows this call.
    const uint32_t flags =
        (context.GetConstructionFlags() & PARTICLEEMITTER_MAY_PARK) | (inGame ? PARTICLEEMITTER_IN_GAME : 0u);
    ParticleEmitter* emitter =
        ParticleEmitter::Create(particleTemplate->GetDefinition(), GetGlobalLocationMatrix(), flags);
    // Has to come before the posts below, which would otherwise reach the old emitter or none.
    context.PostAttach(emitter);
    // Maps the emitter's passes to rendering flags: 1 to 0x20, 2 to 0x40 and 8 to 0x80. A mask of
    // 9 raises 0xA0, and 0x40 ends up cleared, because all three are cleared before the new ones
    // are raised; no flag of an earlier emitter stays behind.
    const uint32_t mask = emitter->GetPassMask();
    uint32_t raise = 0;
    if (mask & 1)
        raise |= 0x20;
    if (mask & 2)
        raise |= 0x40;
    if (mask & 8)
        raise |= 0x80;
    entitykinds::ChangeEnforcedRenderingFlags(*this, kPassRenderingFlags, raise);
    // A new emitter knows nothing of earlier calls, so the values kept by the entity are sent
    // again.
    context.PostLifetimeMultiplier(lifetimeMultiplier_);
    if (customSpawner_)
        context.PostCustomSpawner(customSpawner_);
    context.PostLocalColor(colorMultiplier_);
}

EntityRenderingContext* ParticleEntity::CreateRenderingContext()
{
    const ParticleTemplate* particleTemplate = GetParticleTemplate();
    if (!particleTemplate)
        return nullptr;
    // A template with offscreen processing enabled gets an emitter without the parking flag.
    const uint32_t flags = particleTemplate->IsOffscreenProcessingEnabled() ? 0u : PARTICLEEMITTER_MAY_PARK;
    auto* context = new ParticleRenderingContext(GetReusableId(), this, flags);
    // The new context is handed over directly, not fetched with GetParticleContext, as it has not
    // been returned to the caller yet.
    ApplyTemplate(*context, inGame_);
    // Spawning that was asked for before, or while there was no context, starts here.
    if (spawning_)
        context->PostStart();
    return context;
}

void ParticleEntity::OnInitialized()
{
    Entity::OnInitialized();
    ParticleRenderingContext* context = GetParticleContext();
    if (!context)
        return;
    // Replaces the emitter with one flagged as in game; the start has to follow, or it would go to
    // the emitter being replaced.
    ApplyTemplate(*context, true);
    if (spawnInGame_) {
        spawning_ = true;
        context->PostStart();
    }
}

void ParticleEntity::OnAfterPlacedInLayer()
{
    Entity::OnAfterPlacedInLayer();
    ParticleRenderingContext* context = GetParticleContext();
    if (!context)
        return;
    // The same sequence as in OnInitialized, but with the in-game flag off and spawnInEditor_
    // deciding the start.
    ApplyTemplate(*context, false);
    if (spawnInEditor_) {
        spawning_ = true;
        context->PostStart();
    }
}

void ParticleEntity::DrawSetMarkers(uint32_t flags)
{
    const bool selected = (flags & 2) != 0;
    const Vector colour =
        selected || !GetTemplate() ? Vector(1, 1, 1, 1) : GetTemplate()->GetWireframeColor().ToVector();
    if (TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance()) {
        renderer->DrawDebugBox(GetLocalBoundingBox(), GetGlobalLocationMatrix(), colour);
        BoundingBox4 real;
        const ParticleRenderingContext* context = GetParticleContext();
        // The emitter's own bounds are an extra box, drawn only when asked for and when the
        // emitter can give them; the entity's local box is drawn in either case.
        if (displayRealBox_ && context && context->GetCurrentBounds(real))
            renderer->DrawDebugBox(real, GetGlobalLocationMatrix(), colour);
    }
    Entity::DrawSetMarkers(flags);
}

// --- script methods -----------------------------------------------------------------------------------------------

void ParticleEntity::StartSpawning()
{
    // Recorded even without a context, so that CreateRenderingContext can start the emitter later.
    spawning_ = true;
    if (ParticleRenderingContext* context = GetParticleContext())
        context->PostStart();
}

void ParticleEntity::StopSpawning()
{
    spawning_ = false;
    if (ParticleRenderingContext* context = GetParticleContext())
        context->PostStop();
}

void ParticleEntity::SetSpeedMultiplier(float value)
{
    if (ParticleRenderingContext* context = GetParticleContext())
        context->PostSpeed(value);
}

void ParticleEntity::SetLifetimeMultiplier(float value)
{
    // Kept as well as posted, because ApplyTemplate sends it to each emitter it makes.
    lifetimeMultiplier_ = value;
    if (ParticleRenderingContext* context = GetParticleContext())
        context->PostLifetimeMultiplier(value);
}

void ParticleEntity::SetCustomSpawner(ParticleSpawner* spawner)
{
    // Setting the same spawner again must stop here, or the release below would give up the one
    // still in use. A new spawner passes to the entity, which releases it when it is replaced or
    // when the entity is destroyed.
    if (spawner == customSpawner_)
        return;
    ParticleSpawner::ReleaseOnRenderThread(customSpawner_);
    customSpawner_ = spawner;
    if (ParticleRenderingContext* context = GetParticleContext())
        context->PostCustomSpawner(spawner);
}

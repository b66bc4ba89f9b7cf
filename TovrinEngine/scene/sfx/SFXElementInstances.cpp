/*
 * Runs the live state of effect elements between their definition's curves and the drawing or
 * playing of them. Update moves the time cursors by dt, builds the element matrix from the curves
 * at those cursors, and then lets the kind add its own step: picking frames, driving an emitter,
 * posing bones, filling light values or running a voice. Each override calls the base version
 * first, because the kind's curves are read at cursors the base has just moved. Reset prepares an
 * instance before its updates. The random state and the sound player are shared by all instances.
 */
#include "scene/sfx/SFXElementInstances.h"

#include "scene/sfx/SFXBlockPool.h"
#include "scene/sfx/SFXElementDefinitions.h"

#include "render/particles/ParticleEmitter.h"
#include "scene/kinds/ParticleEntity.h"
#include "scene/mesh/AnimationClocks.h"
#include "scene/mesh/KeyframeAnimation.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshHierarchy.h"
#include "scene/mesh/MeshTemplate.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<uint32_t> gRandomState{0x2545F491u};
// Null until one is set. Every use below tests it, so without a player effects still run, only
// silently.
SFXSoundPlayer* gSoundPlayer = nullptr;

constexpr float kSoundStopFade = 0.3f;

}  // namespace

// Derived kinds inherit this operator, so their instances come from the pool too, with bytes being
// the size of the derived class.
void* SFXElementInstance::operator new(size_t bytes)
{
    return SFXBlockPool::Take(bytes);
}

// The pool is told the size of the block. On a delete through a base pointer the language passes
// the derived size only if the destructor is virtual.
void SFXElementInstance::operator delete(void* block, size_t bytes)
{
    SFXBlockPool::Give(block, bytes);
}

namespace SFXRandom {

// Returns the state as it was before the step, so after Seed(1) the first call gives 1 and the
// second 1 * 214013 + 2531011 = 2745024.
uint32_t Next()
{
    uint32_t state = gRandomState.load(std::memory_order_relaxed);
    // A failed exchange reloads state with the current value, so the step is worked out again from
    // it and two threads never consume the same step. Relaxed order is enough, since no other data
    // is published through this number.
    while (!gRandomState.compare_exchange_weak(state, state * 214013u + 2531011u, std::memory_order_relaxed)) {}
    return state;
}

void Seed(uint32_t state)
{
    gRandomState.store(state, std::memory_order_relaxed);
}

}  // namespace SFXRandom

void SetSFXSoundPlayer(SFXSoundPlayer* player)
{
    gSoundPlayer = player;
}

SFXSoundPlayer* GetSFXSoundPlayer()
{
    return gSoundPlayer;
}

// --- base ----------------------------------------------------------------------------------------------------

Vector SFXElementInstance::EvaluateColor(const SFXElementDefinition& definition, const SFXElementInstance& instance)
{
    // Cursor 3 belongs to the colour; 0 to 2 drive position, rotation and scale. Negative curve
    // values are cut to 0, but there is no upper limit, so a colour may exceed 1.
    Vector c = definition.color.Evaluate(instance.GetCursor(3)).ToVector();
    c.x = std::max(c.x, 0.0f);
    c.y = std::max(c.y, 0.0f);
    c.z = std::max(c.z, 0.0f);
    c.w = std::max(c.w, 0.0f);
    return c;
}

void SFXElementInstance::ComputeElementMatrix(const SFXElementDefinition& definition, bool withPivot)
{
    const Vector position = definition.position.Evaluate(cursors_[0]);
    const Vector rotation = definition.rotation.Evaluate(cursors_[1]);
    const Vector scale = definition.scale.Evaluate(cursors_[2]);
    Matrix placed;
    placed.LoadComplexTransformation(position, rotation, scale);
    if (!withPivot) {
        elementMatrix_ = placed;
        return;
    }
    Matrix pivot;
    pivot.LoadTranslation(definition.pivot);
    // The pivot is the first factor, so it shifts the element in its own space before scale,
    // rotation and position apply. With a pivot of x = -1 and a scale of 2, the shift comes out as
    // 2 units along the element's rotated axis.
    elementMatrix_ = Matrix::Product(pivot, placed);
}

void SFXElementInstance::Reset(const SFXElementDefinition& definition, const Matrix&, uint32_t)
{
    // The matrix is made at the cursors as they stand and without the pivot, which enters with the
    // first Update.
    ComputeElementMatrix(definition, false);
}

// Every binding is advanced, with no early exit, because each owns a cursor that must keep pace.
// The element counts as running while at least one AdvanceCursor returns false; with no bindings
// it is not running.
void SFXElementInstance::AdvanceCursors(const SFXElementDefinition& definition, float dt)
{
    running_ = false;
    for (const SFXElementDefinition::Binding& binding : definition.GetBindings())
        if (!binding.GetEnvelope().AdvanceCursor(cursors_[binding.cursor], dt))
            running_ = true;
}

void SFXElementInstance::Update(const SFXElementDefinition& definition, float dt, const Matrix&)
{
    AdvanceCursors(definition, dt);
    ComputeElementMatrix(definition, true);
}

// Moves time without rebuilding the element matrix, which keeps its old value until the next
// Update.
void SFXElementInstance::AdvanceTime(const SFXElementDefinition& definition, float seconds)
{
    AdvanceCursors(definition, seconds);
}

// --- quad -------------------------------------------------------------------------------------------------------

void SFXQuadElementInstance::Reset(const SFXElementDefinition& definition, const Matrix& parent, uint32_t flags)
{
    SFXElementInstance::Reset(definition, parent, flags);
    const auto& quad = static_cast<const SFXQuadElementDefinition&>(definition);
    const Vector& u = quad.uvCenter;
    // The unit quad moved by -uvCenter, the same shift the quad's Draw applies when it is not a
    // lens flare. A centre of (0.5, 0.5, 0) gives a flat box from -0.5 to 0.5 on x and y.
    localBox_ = BoundingBox4(Vector(-u.x, -u.y, -u.z, 1.0f), Vector(1.0f - u.x, 1.0f - u.y, -u.z, 1.0f));
    // Only the next frame is drawn at random here; it becomes the current one when the frame timer
    // first runs out.
    if (quad.randomFrameTimeout > 0.0f && quad.GetFrameCount() >= 2)
        nextFrame_ = SFXRandom::Next() % quad.GetFrameCount();
}

void SFXQuadElementInstance::Update(const SFXElementDefinition& definition, float dt, const Matrix& parent)
{
    SFXElementInstance::Update(definition, dt, parent);
    const auto& quad = static_cast<const SFXQuadElementDefinition&>(definition);
    const uint32_t count = quad.GetFrameCount();
    const float timeout = quad.randomFrameTimeout;
    if (timeout > 0.0f) {
        // Must come before the random pick below, whose modulo by count - 1 would divide by zero
        // for a single frame.
        if (count < 2) {
            currentFrame_ = nextFrame_ = 0;
            frameBlend_ = 0.0f;
            return;
        }
        frameTimer_ -= dt;
        if (frameTimer_ >= 0.0f) {
            // Blends from 0 to 1 as the timer runs down: with a timeout of 0.5 and 0.2 left, the
            // blend is 0.6.
            frameBlend_ = 1.0f - frameTimer_ / timeout;
            return;
        }
        // A random frame other than the one now shown.
        currentFrame_ = nextFrame_;
        // Draws from one value fewer than there are frames and steps over the current one. With 4
        // frames and frame 2 current, h is 0, 1 or 2 and gives frame 0, 1 or 3.
        const uint32_t h = SFXRandom::Next() % (count - 1);
        nextFrame_ = h >= currentFrame_ ? h + 1 : h;
        // Restarts at the full timeout; time overshot by a long dt is not carried over, so one
        // update changes the frame at most once.
        frameTimer_ = timeout;
        frameBlend_ = 0.0f;
        return;
    }
    // Without a random timeout the curve gives the frame directly, its fraction being the blend.
    // With 4 frames, 3.5 shows frame 3 blended halfway to frame 0, as both indices wrap.
    const float f = std::max(quad.frameCurve.Evaluate(GetCursor(SFXQuadElementDefinition::CURSOR_FRAME)).x, 0.0f);
    const auto whole = uint32_t(f);
    frameBlend_ = f - float(whole);
    currentFrame_ = whole % count;
    nextFrame_ = (currentFrame_ + 1) % count;
}

// --- particle ---------------------------------------------------------------------------------------------------

SFXParticleElementInstance::~SFXParticleElementInstance()
{
    if (emitter_)
        emitter_->Destroy();
}

void SFXParticleElementInstance::Reset(const SFXElementDefinition& definition, const Matrix& parent, uint32_t flags)
{
    SFXElementInstance::Reset(definition, parent, flags);
    if (emitter_)
        emitter_->Release();
    // Cleared before the template is checked, so an instance whose template is not a particle one
    // has no emitter, and the methods below skip their emitter calls.
    emitter_ = nullptr;
    // A new emitter has not been started; this lets the first positive spawn rate in Update count
    // as a change and start it.
    spawning_ = false;
    const auto& particle = static_cast<const SFXParticleElementDefinition&>(definition);
    auto* particles = dynamic_cast<ParticleTemplateSchema*>(particle.GetTemplate());
    if (!particles)
        return;
    // Only bits 2 to 4 of the caller's flags reach the emitter: flags of 0x25 pass on 0x04. The
    // in-game flag is added in every case.
    emitter_ =
        ParticleEmitter::Create(particles->GetDefinition(), WorldOf(parent), (flags & 0x1cu) | PARTICLEEMITTER_IN_GAME);
}

// Goes straight to the emitter and is not stored, so a value set before Reset has made one is
// lost. The lifetime multiplier and the custom spawner behave the same way.
void SFXParticleElementInstance::SetSpeedMultiplier(float value)
{
    if (emitter_)
        emitter_->ApplySpeed(value);
}

void SFXParticleElementInstance::SetLifetimeMultiplier(float value)
{
    if (emitter_)
        emitter_->ApplyLifetimeMultiplier(value);
}

void SFXParticleElementInstance::SetSpawnMultiplier(float value)
{
    // Unlike the speed and lifetime multipliers this is stored, because Update multiplies it with
    // the spawn curve each time. It takes effect at the next Update and works even before there is
    // an emitter.
    spawnMultiplier_ = std::max(value, 0.0f);
}

void SFXParticleElementInstance::SetCustomSpawner(ParticleSpawner* spawner)
{
    if (emitter_)
        emitter_->ApplyCustomSpawner(spawner);
}

void SFXParticleElementInstance::Update(const SFXElementDefinition& definition, float dt, const Matrix& parent)
{
    SFXElementInstance::Update(definition, dt, parent);
    if (!emitter_)
        return;
    const Matrix world = WorldOf(parent);
    // The first placement is where the emitter starts, not a move from
    // where it was made (spawning would smear particles along the way).
    if (!placed_)
        emitter_->ApplyTransform(world);
    placed_ = true;
    emitter_->ApplyTransform(world);
    localBox_ = emitter_->GetKeptBoundingBox();
    const auto& particle = static_cast<const SFXParticleElementDefinition&>(definition);
    const float s =
        std::max(particle.spawnRate.Evaluate(GetCursor(SFXParticleElementDefinition::CURSOR_SPAWN)).x, 0.0f);
    emitter_->ApplySpawnMultiplier(s * spawnMultiplier_);
    // Start and stop are sent only when the curve crosses zero, not on each update. The test uses
    // the curve alone, so a spawn multiplier of 0 gives a rate of 0 without stopping the emitter.
    if ((s > 0.0f) != spawning_) {
        spawning_ = s > 0.0f;
        if (spawning_)
            emitter_->ApplyStart();
        else
            emitter_->ApplyStop();
    }
}

void SFXParticleElementInstance::AdvanceTime(const SFXElementDefinition& definition, float seconds)
{
    SFXElementInstance::AdvanceTime(definition, seconds);
    // The emitter is given the same extra time as the cursors, so particles and curves stay in
    // step.
    if (emitter_)
        emitter_->ApplyExtraTime(seconds);
}

// --- mesh --------------------------------------------------------------------------------------------------------

namespace {

// The scratch state of every effect mesh's evaluation (render thread).
HierarchyEvaluationContext& EffectEvaluationContext()
{
    // One context serves all instances, so evaluations must run one after another and nothing in
    // it may be relied on once another mesh has been evaluated.
    static HierarchyEvaluationContext context;
    return context;
}

}  // namespace

SFXMeshElementInstance::SFXMeshElementInstance() = default;
// Destroying the unique_ptr members needs the complete clock and controller types, which this file
// includes.
SFXMeshElementInstance::~SFXMeshElementInstance() = default;

void SFXMeshElementInstance::Reset(const SFXElementDefinition& definition, const Matrix& parent, uint32_t flags)
{
    SFXElementInstance::Reset(definition, parent, flags);
    const auto& mesh = static_cast<const SFXMeshElementDefinition&>(definition);
    if (mesh.GetTemplate())
        localBox_ = mesh.GetLocalBox();
    // Dropped first, so every early return below leaves a mesh without animation: Update then
    // stops after the base step and GetBones gives null. It also removes the old track before the
    // clock it points to is replaced.
    controller_.reset();
    meshTemplate_ = nullptr;
    // The instance is not the render thread's yet: the controller is made
    // here, from the template's loaded animation of that name.
    const auto* held = dynamic_cast<const MeshTemplate*>(mesh.GetTemplate());
    const MeshHierarchy* hierarchy = held ? held->GetHierarchy() : nullptr;
    if (!hierarchy || hierarchy->GetBoneCount() == 0 || mesh.animation.IsEmpty())
        return;
    const int index = held->FindAnimation(mesh.animation.Get());
    // The index is checked against both counts, since it is used for the animation entry as well
    // as for its resource.
    if (index < 0 || index >= held->GetAnimationCount() || index >= held->GetAnimationResourceCount())
        return;
    AnimationResource* resource = held->GetAnimationResource(index);
    if (!resource)
        return;
    AnimationParams params;
    params.flags |= ANIMFLAG_SYSTEMTIME;
    params.overrideProgress = 0.0f;
    params.id = uint32_t(index);
    params.animationIndex = index;
    auto* track = new KeyframeAnimation(resource, params, held->GetAnimation(index).GetTime());
    clock_ = std::make_unique<ManualAnimationClock>();
    // The track keeps a plain pointer to the clock, so clock_ has to outlive the track.
    track->SetTimer(clock_.get());
    controller_ = std::make_unique<MeshAnimationController>(hierarchy->GetSubobjectCount(), hierarchy->GetBoneCount(),
                                                            hierarchy->GetNodeCount());
    // A failed attach leaves the track with this function, which deletes it; after a successful
    // one it belongs to the controller.
    if (!controller_->AttachTrack(*hierarchy, NameString("root"), track)) {
        delete track;
        controller_.reset();
        return;
    }
    meshTemplate_ = held;
}

void SFXMeshElementInstance::Update(const SFXElementDefinition& definition, float dt, const Matrix& parent)
{
    SFXElementInstance::Update(definition, dt, parent);
    if (!controller_ || !meshTemplate_)
        return;
    const auto& mesh = static_cast<const SFXMeshElementDefinition&>(definition);
    const Vector progress = mesh.animationProgress.Evaluate(GetCursor(SFXMeshElementDefinition::CURSOR_ANIMATION));
    controller_->SetRootProgress(progress.x);
    clock_->Advance(dt);
    // Progress and clock are set beforehand because the pose is evaluated from them here. The
    // frame number grows with each call, so no evaluation repeats the number of the one before.
    controller_->EvaluateAtFrame(EffectEvaluationContext(), ++frame_, WorldOf(parent), *meshTemplate_->GetHierarchy(),
                                 meshTemplate_->GetAnimationScale());
}

const Matrix3x4* SFXMeshElementInstance::GetBones() const
{
    // Null means the mesh has no animation; the mesh's Draw then passes a bone count of 0.
    return controller_ ? controller_->GetPalette() : nullptr;
}

uint32_t SFXMeshElementInstance::GetBoneCount() const
{
    return controller_ ? controller_->GetPaletteCount() : 0;
}

// --- lights -------------------------------------------------------------------------------------------------------

void SFXLightElementInstance::Update(const SFXElementDefinition& definition, float dt, const Matrix& parent)
{
    SFXElementInstance::Update(definition, dt, parent);
    const auto& light = static_cast<const SFXLightElementDefinitionSchema&>(definition);
    const Vector r = light.range.Evaluate(GetCursor(SFXLightElementDefinitionSchema::CURSOR_RANGE));
    // The two range values may come in either order: (8, 3) gives a falloff from 3 to 8.
    const float inner = std::min(r.x, r.y);
    const float outer = std::max(r.x, r.y);
    values_.color = EvaluateColor(definition, *this);
    values_.specular = 1.0f;
    values_.startFalloff = inner;
    values_.endFalloff = outer;
    values_.maskTexture = light.GetMaskTexture();
    values_.maskParameters = Vector(0, 0, 0, 0);
    values_.maskScale = Vector(1, 1, 1, 1);
    // A cube reaching the outer range on each side, used for spot lights too, so it does not
    // depend on their direction or width.
    localBox_ = BoundingBox4(Vector(-outer, -outer, -outer, 0.0f), Vector(outer, outer, outer, 0.0f));
    light_.SetTransformNow(WorldOf(parent));
}

void SFXLightElementInstance::Submit(const SFXLightElementDefinitionSchema& definition, float alpha,
                                     const SFXDrawContext& context)
{
    // Alpha is applied to a copy, so submitting again before the next Update does not fade the
    // colour twice.
    RenderLightPointValues values = values_;
    values.color = values.color * alpha;
    if (spot_) {
        // The cast relies on spot_ being set only for instances made from a spot light definition.
        const auto& spot = static_cast<const SFXSpotLightElementDefinitionSchema&>(definition);
        light_.SetSpotNow(values, spot.spotWidth, spot.spotSoftness);
    } else {
        light_.SetPointNow(values);
    }
    // The receiver gets the address of a member, so the pointer is good only as long as this
    // instance lives.
    if (context.submitLight)
        context.submitLight(context.lightContext, &light_);
}

// --- sound --------------------------------------------------------------------------------------------------------

SFXSoundElementInstance::SFXSoundElementInstance()
{
    // The emitter is asked for only here, so a player set later does not give one to instances
    // that already exist.
    if (gSoundPlayer)
        emitter_ = gSoundPlayer->CreateEmitter(Matrix::ONE);
}

SFXSoundElementInstance::~SFXSoundElementInstance()
{
    // The voice is silenced and let out of its loop before the emitter it may be playing from is
    // released.
    if (state_ == VOICE_PLAYING && gSoundPlayer) {
        gSoundPlayer->SetVolume(voice_, 0.0f, 0.0f);
        gSoundPlayer->ExitLoop(voice_);
    }
    if (emitter_ && gSoundPlayer)
        gSoundPlayer->ReleaseEmitter(emitter_);
}

void SFXSoundElementInstance::Reset(const SFXElementDefinition& definition, const Matrix& parent, uint32_t flags)
{
    SFXElementInstance::Reset(definition, parent, flags);
}

void SFXSoundElementInstance::CopyStateFrom(SFXElementInstance& old)
{
    auto* previous = dynamic_cast<SFXSoundElementInstance*>(&old);
    if (!previous)
        return;
    // The instance's own voice is stopped first, since its handle is about to be overwritten and
    // could not be reached afterwards.
    StopSound(0.0f);
    voice_ = previous->voice_;
    state_ = previous->state_;
    volumeFactor_ = previous->volumeFactor_;
    entryVolume_ = previous->entryVolume_;
    // The old instance must forget the voice, or its destructor would silence the sound just
    // handed over.
    previous->state_ = VOICE_NONE;
    previous->voice_ = 0;
}

void SFXSoundElementInstance::StopSound(float fadeSeconds)
{
    if (state_ == VOICE_PLAYING && gSoundPlayer) {
        gSoundPlayer->SetVolume(voice_, 0.0f, fadeSeconds);
        gSoundPlayer->ExitLoop(voice_);
    }
    // Also clears the failed and suppressed states, which is what allows the entry to be tried
    // again.
    state_ = VOICE_NONE;
    voice_ = 0;
}

void SFXSoundElementInstance::SendMatrix(const Matrix& world)
{
    // An exact comparison, so an element at rest sends nothing to the player.
    if (world == lastEmitterMatrix_)
        return;
    lastEmitterMatrix_ = world;
    if (emitter_ && gSoundPlayer)
        gSoundPlayer->MoveEmitter(emitter_, world);
}

void SFXSoundElementInstance::Update(const SFXElementDefinition& definition, float dt, const Matrix& parent)
{
    SFXElementInstance::Update(definition, dt, parent);
    const auto& sound = static_cast<const SFXSoundElementDefinition&>(definition);
    const float start = sound.soundStart.Evaluate(GetCursor(SFXSoundElementDefinition::CURSOR_START)).x;
    // The start curve acts as a gate. While it is above 0 a sound is started once and its state is
    // kept; when it falls to 0 or below, or the sound is blocked, the state returns to none and
    // the next rise can start it again.
    if (start <= 0.0f || blocked_) {
        if (state_ != VOICE_NONE)
            StopSound(kSoundStopFade);
        return;
    }
    if (state_ == VOICE_NONE && !sound.soundEntryName.IsEmpty()) {
        if (suppressNextStart_) {
            // Swallows a single start. The suppressed state then holds until the gate closes, so
            // the sound stays silent for this whole opening and not just for one update.
            suppressNextStart_ = false;
            state_ = VOICE_SUPPRESSED;
        } else {
            const float v = sound.volume.Evaluate(GetCursor(SFXSoundElementDefinition::CURSOR_VOLUME)).x;
            volumeFactor_ = v;
            // Sent before the entry is played, so the voice begins at the element's place and not
            // where the emitter was last.
            SendMatrix(WorldOf(parent));
            float entryVolume = 1.0f;
            const uint32_t voice = gSoundPlayer ? gSoundPlayer->PlayEntry(sound.soundEntryName.c_str(), emitter_,
                                                                          sound.soundChannel, v, &entryVolume)
                                                : 0;
            // No voice is never a voice: the failure is remembered and the
            // entry not tried again until the sound is stopped.
            if (voice) {
                voice_ = voice;
                state_ = VOICE_PLAYING;
                entryVolume_ = entryVolume;
            } else {
                state_ = VOICE_FAILED;
            }
            return;
        }
    }
    if (state_ != VOICE_PLAYING)
        return;
    const float v = sound.volume.Evaluate(GetCursor(SFXSoundElementDefinition::CURSOR_VOLUME)).x;
    if (v != volumeFactor_) {
        volumeFactor_ = v;
        // PlayEntry received the curve value alone and reported the entry's own volume, which has
        // to be multiplied in here: a curve value of 0.8 with an entry volume of 0.5 sets 0.4.
        if (gSoundPlayer)
            gSoundPlayer->SetVolume(voice_, v * entryVolume_, 0.0f);
    }
    SendMatrix(WorldOf(parent));
}

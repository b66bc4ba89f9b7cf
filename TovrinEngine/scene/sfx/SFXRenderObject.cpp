#include "scene/sfx/SFXRenderObject.h"

#include "core/containers/IntrusiveList.h"

#include "scene/sfx/SFXBlockPool.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementInstances.h"

#include "core/threads/CommandQueue.h"
#include "render/RendererFeature.h"
#include "render/TovrinRenderer.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "scene/SceneRenderPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The active list (render thread).
IntrusiveList<SFXRenderObject> gActive;
std::atomic<uint32_t> gFrameNumber{0};

constexpr int kSFXColorMultiplier = 3;
constexpr uint32_t kProfilerCounterSFX = 15;
// The scene passes' numbers as EntityRenderingContext::Render hands them.
constexpr uint32_t kForwardPassWithoutDeferred = 64;
// Render flags: the extended and the tactical views; bit 0 draws nothing,
// bit 16 draws only geometry.
constexpr uint32_t kRenderFlagNothing = 1;
constexpr uint32_t kRenderFlagGeometryOnly = 16;
constexpr uint32_t kRenderFlagTacticalExtended = 0x2000;
constexpr uint32_t kRenderFlagTactical = 0x1000;

uint32_t ViewBitOf(uint32_t renderFlags)
{
    if (renderFlags & kRenderFlagTacticalExtended)
        return SFXVIEW_TACTICAL_EXTENDED;
    if (renderFlags & kRenderFlagTactical)
        return SFXVIEW_TACTICAL;
    return SFXVIEW_COMBAT;
}

bool SubmitToScenePass(void* context, RenderLight* light)
{
    static_cast<SceneRenderPass*>(context)->SubmitLight(light);
    return true;
}

// Commands that carry an element or loop name after their fixed part.
bool CarriesName(uint32_t command)
{
    switch (command) {
    case SFXRenderObject::COMMAND_ELEMENT_COLOR:
    case SFXRenderObject::COMMAND_ELEMENT_SPEED:
    case SFXRenderObject::COMMAND_BREAK_LOOP:
    case SFXRenderObject::COMMAND_ACTIVATE_LOOP:
    case SFXRenderObject::COMMAND_ELEMENT_LIFETIME: return true;
    default: return false;
    }
}

// The fixed part of each command; -1 for an unknown one.
int HeadBytes(uint32_t command)
{
    switch (command) {
    case SFXRenderObject::COMMAND_START: return 2;
    case SFXRenderObject::COMMAND_STOP:
    case SFXRenderObject::COMMAND_BREAK_LOOP:
    case SFXRenderObject::COMMAND_ACTIVATE_LOOP: return 0;
    case SFXRenderObject::COMMAND_ATTACH: return int(sizeof(uint32_t) + sizeof(void*) + 1);
    case SFXRenderObject::COMMAND_SPEED:
    case SFXRenderObject::COMMAND_SPAWN_RATE:
    case SFXRenderObject::COMMAND_ADVANCE_TIME:
    case SFXRenderObject::COMMAND_ELEMENT_SPEED:
    case SFXRenderObject::COMMAND_ELEMENT_LIFETIME: return int(sizeof(float));
    case SFXRenderObject::COMMAND_ELEMENT_COLOR: return int(sizeof(Vector));
    case SFXRenderObject::COMMAND_STOP_SOUNDS: return int(sizeof(float) + 1);
    case SFXRenderObject::COMMAND_CUSTOM_SPAWNER: return int(sizeof(void*));
    default: return -1;
    }
}

bool NameMatches(const SFXElementDefinition& element, const char* name)
{
    const char* description = element.description.Get();
    return name && description && description[0] && std::strcmp(description, name) == 0;
}

float ReadFloat(const uint8_t* head)
{
    float value = 0.0f;
    std::memcpy(&value, head, sizeof(value));
    return value;
}

void FlushRunningRenderer()
{
    if (TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance())
        renderer->Flush(1);
}

}  // namespace

SFXRenderObject::SFXRenderObject(uint32_t id, Entity* entity, uint32_t flags, bool useSFXColorMultiplier)
    : EntityRenderingContext(id, entity, flags & SFXOBJECT_NO_SECTOR_GRID), flags_(flags),
      useSFXColorMultiplier_(useSFXColorMultiplier)
{
    // Once an effect plays, a definition's change waits for the render
    // thread to leave its instances.
    SFXDefinition::SetDefaultRendererFlush(&FlushRunningRenderer);
}

void* SFXRenderObject::operator new(size_t bytes)
{
    return SFXBlockPool::Take(bytes);
}

void SFXRenderObject::operator delete(void* block, size_t bytes)
{
    SFXBlockPool::Give(block, bytes);
}

SFXRenderObject::~SFXRenderObject()
{
    DeleteInstances();
    Unlist();
}

uint32_t SFXRenderObject::GetFrameNumber()
{
    return gFrameNumber.load(std::memory_order_acquire);
}

SFXRenderObject* SFXRenderObject::GetFirstActive()
{
    return gActive.first;
}

template <class F>
void SFXRenderObject::ForEachInstance(F&& f)
{
    if (!definition_)
        return;
    const DynArray<SFXElementDefinition*>& elements = definition_->GetElements();
    for (uint32_t i = 0; i < instanceCount_ && i < uint32_t(elements.Count()); ++i)
        if (instances_[i] && elements[int(i)])
            f(*instances_[i], *elements[int(i)]);
}

// --- attaching (application thread) ------------------------------------------------------------------------

void SFXRenderObject::SetDefinition(SFXDefinition* definition, const Matrix& owner, bool copyState)
{
    if (!definition)
        return;
    bool firstAttach = false;
    if (!definition_) {
        definition_ = definition;
        if (definition->UsesAuxiliaryPass())
            flags_ |= SFXOBJECT_AUXILIARY;
        definition->LinkRenderObject(this);
        firstAttach = true;
    }
    finishedFrame_.store(0, std::memory_order_release);
    Matrix scaled, unscaled;
    definition_->BuildOwnerMatrices(owner, scaled, unscaled);
    const DynArray<SFXElementDefinition*>& elements = definition_->GetElements();
    const auto count = uint32_t(elements.Count());
    auto** made =
        count ? static_cast<SFXElementInstance**>(SFXBlockPool::Take(count * sizeof(SFXElementInstance*))) : nullptr;
    bool mayPublish = false;
    for (uint32_t i = 0; i < count; ++i) {
        const SFXElementDefinition* element = elements[int(i)];
        made[i] = element && element->enabled ? element->CreateInstance() : nullptr;
        if (made[i]) {
            made[i]->Reset(*element, element->scaleWithParent ? scaled : unscaled, flags_);
            mayPublish = mayPublish || element->expandsBoundingBox;
        }
    }
    mayPublishBounds_ = mayPublish;
    if (!firstAttach) {
        // The render thread is idle from here on: its instances may be read.
        SFXDefinition::FlushRenderer();
        if (copyState && count == instanceCount_ && count != 0) {
            for (uint32_t i = 0; i < count; ++i) {
                if (!made[i] || !instances_[i])
                    continue;
                for (const SFXElementDefinition::Binding& binding : elements[int(i)]->GetBindings())
                    made[i]->GetCursor(binding.cursor) = instances_[i]->GetCursor(binding.cursor);
                made[i]->CopyStateFrom(*instances_[i]);
            }
        }
    }
    // count, the array, the first-attach byte, packed.
    uint8_t head[sizeof(uint32_t) + sizeof(made) + 1];
    std::memcpy(head, &count, sizeof(count));
    std::memcpy(head + sizeof(count), &made, sizeof(made));
    head[sizeof(count) + sizeof(made)] = firstAttach ? 1 : 0;
    Post(COMMAND_ATTACH, head, sizeof(head), nullptr);
    lastDrawn_.store(GetFrameNumber(), std::memory_order_release);
}

void SFXRenderObject::RebuildFrom(SFXDefinition* definition, bool copyState)
{
    SetDefinition(definition, Matrix::ONE, copyState);
    if (owner_)
        owner_->OnEffectRebuilt(this);
}

void SFXRenderObject::Release()
{
    if (definition_)
        definition_->UnlinkRenderObject(this);
    EntityRenderingContext::Release();
}

// --- command posters (application thread) --------------------------------------------------------------------

void SFXRenderObject::Post(uint32_t command, const void* head, uint32_t headBytes, const char* name)
{
    const bool named = CarriesName(command);
    const uint32_t nameBytes = named && name ? uint32_t(std::strlen(name) + 1) : 0;
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer) {
        Apply(command, static_cast<const uint8_t*>(head), name, nameBytes);
        return;
    }
    const uint32_t total = headBytes + (named ? uint32_t(sizeof(uint32_t)) + nameBytes : 0);
    if (!renderer->BeginObjectCommand(&SFXRenderObject::HandleCommand, command, this, total))
        return;
    if (headBytes)
        renderer->WriteTaskBytes(head, headBytes);
    if (named) {
        renderer->WriteTaskValue(nameBytes);
        if (nameBytes)
            renderer->WriteTaskBytes(name, nameBytes);
    }
}

void SFXRenderObject::Start(bool, bool mute)
{
    const uint8_t head[2] = {0, uint8_t(mute ? 1 : 0)};
    Post(COMMAND_START, head, 2, nullptr);
}

void SFXRenderObject::Stop()
{
    Post(COMMAND_STOP, nullptr, 0, nullptr);
}

void SFXRenderObject::SetSpeedMultiplier(float value)
{
    Post(COMMAND_SPEED, &value, sizeof(value), nullptr);
}

void SFXRenderObject::SetSpawnRateMultiplier(float value)
{
    Post(COMMAND_SPAWN_RATE, &value, sizeof(value), nullptr);
}

void SFXRenderObject::SetElementLocalColor(const char* element, const Vector& colour)
{
    Post(COMMAND_ELEMENT_COLOR, &colour, sizeof(colour), element);
}

void SFXRenderObject::SetElementSpeedMultiplier(const char* element, float value)
{
    Post(COMMAND_ELEMENT_SPEED, &value, sizeof(value), element);
}

void SFXRenderObject::BreakLoop(const char* loop)
{
    Post(COMMAND_BREAK_LOOP, nullptr, 0, loop);
}

void SFXRenderObject::ActivateLoop(const char* loop)
{
    Post(COMMAND_ACTIVATE_LOOP, nullptr, 0, loop);
}

void SFXRenderObject::SetFlagAndValue(uint8_t flag, float value)
{
    uint8_t head[sizeof(float) + 1];
    std::memcpy(head, &value, sizeof(value));
    head[sizeof(float)] = flag;
    Post(COMMAND_STOP_SOUNDS, head, sizeof(head), nullptr);
}

void SFXRenderObject::AdvanceTime(float seconds)
{
    Post(COMMAND_ADVANCE_TIME, &seconds, sizeof(seconds), nullptr);
}

void SFXRenderObject::SetElementValue(const char* element, float value)
{
    Post(COMMAND_ELEMENT_LIFETIME, &value, sizeof(value), element);
}

void SFXRenderObject::SetCustomSpawner(ParticleSpawner* spawner)
{
    Post(COMMAND_CUSTOM_SPAWNER, &spawner, sizeof(spawner), nullptr);
}

bool SFXRenderObject::GetCurrentBounds(BoundingBox4& out) const
{
    return const_cast<SFXRenderObject*>(this)->GetUpdatedBoundingBox(out);
}

bool SFXRenderObject::GetUpdatedBoundingBox(BoundingBox4& out)
{
    const uint32_t published = publishedCount_.load(std::memory_order_acquire);
    const uint32_t taken = takenCount_.load(std::memory_order_acquire);
    if (published == taken)
        return false;
    out = publishedBox_;
    takenCount_.store(taken + 1, std::memory_order_release);
    return true;
}

// --- commands (render thread) -------------------------------------------------------------------------------

void SFXRenderObject::HandleCommand(TovrinRenderer&, uint32_t command, CommandQueue& reader)
{
    SFXRenderObject* object = nullptr;
    if (!reader.ReadValue(object))
        return;
    const int headBytes = HeadBytes(command);
    if (headBytes < 0)
        return;
    alignas(16) uint8_t head[32] = {};
    if (headBytes && !reader.Read(head, uint32_t(headBytes)))
        return;
    std::string name;
    uint32_t nameBytes = 0;
    if (CarriesName(command)) {
        if (!reader.ReadValue(nameBytes))
            return;
        name.resize(nameBytes);
        if (nameBytes && !reader.Read(name.data(), nameBytes))
            return;
    }
    if (object)
        object->Apply(command, head, nameBytes ? name.c_str() : nullptr, nameBytes);
}

void SFXRenderObject::Apply(uint32_t command, const uint8_t* head, const char* name, uint32_t)
{
    switch (command) {
    case COMMAND_START:
        if (head[1])
            ForEachInstance(
                [](SFXElementInstance& instance, const SFXElementDefinition&) { instance.SuppressNextSoundStart(); });
        playing_ = true;
        return;
    case COMMAND_STOP:
        playing_ = false;
        ForEachInstance([](SFXElementInstance& instance, const SFXElementDefinition&) { instance.OnStop(); });
        return;
    case COMMAND_ATTACH: {
        uint32_t count = 0;
        SFXElementInstance** made = nullptr;
        std::memcpy(&count, head, sizeof(count));
        std::memcpy(&made, head + sizeof(count), sizeof(made));
        DeleteInstances();
        instances_ = made;
        instanceCount_ = count;
        if (head[sizeof(count) + sizeof(made)])
            Enlist();
        return;
    }
    case COMMAND_SPEED:
        speed_ = std::max(ReadFloat(head), 0.0f);
        ForEachInstance(
            [this](SFXElementInstance& instance, const SFXElementDefinition&) { instance.SetSpeedMultiplier(speed_); });
        return;
    case COMMAND_SPAWN_RATE:
        spawnRate_ = std::max(ReadFloat(head), 0.0f);
        ForEachInstance([this](SFXElementInstance& instance, const SFXElementDefinition&) {
            instance.SetSpawnMultiplier(spawnRate_);
        });
        return;
    case COMMAND_ELEMENT_COLOR: {
        Vector colour;
        std::memcpy(&colour, head, sizeof(colour));
        ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition& element) {
            if (NameMatches(element, name))
                instance.SetLocalColor(colour);
        });
        return;
    }
    case COMMAND_ELEMENT_SPEED:
    case COMMAND_ELEMENT_LIFETIME: {
        const float value = ReadFloat(head);
        ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition& element) {
            if (!NameMatches(element, name))
                return;
            if (command == COMMAND_ELEMENT_SPEED)
                instance.SetSpeedMultiplier(value);
            else
                instance.SetLifetimeMultiplier(value);
        });
        return;
    }
    case COMMAND_BREAK_LOOP: BreakLoopNow(name); return;
    case COMMAND_ACTIVATE_LOOP:
        ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition& element) {
            for (const SFXElementDefinition::Binding& binding : element.GetBindings())
                binding.GetEnvelope().RestoreLoop(instance.GetCursor(binding.cursor), name);
        });
        return;
    case COMMAND_STOP_SOUNDS: {
        const float fade = ReadFloat(head);
        const bool block = head[sizeof(float)] != 0;
        ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition&) {
            instance.StopSound(fade);
            instance.SetSoundBlocked(block);
        });
        return;
    }
    case COMMAND_ADVANCE_TIME: {
        const float seconds = ReadFloat(head);
        ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition& element) {
            instance.AdvanceTime(element, seconds);
        });
        return;
    }
    case COMMAND_CUSTOM_SPAWNER: {
        ParticleSpawner* spawner = nullptr;
        std::memcpy(&spawner, head, sizeof(spawner));
        ForEachInstance(
            [&](SFXElementInstance& instance, const SFXElementDefinition&) { instance.SetCustomSpawner(spawner); });
        return;
    }
    default: return;
    }
}

void SFXRenderObject::BreakLoopNow(const char* loop)
{
    ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition& element) {
        for (const SFXElementDefinition::Binding& binding : element.GetBindings())
            binding.GetEnvelope().ExitLoop(instance.GetCursor(binding.cursor), loop);
    });
}

void SFXRenderObject::DeleteInstances()
{
    for (uint32_t i = 0; i < instanceCount_; ++i)
        delete instances_[i];
    SFXBlockPool::Give(instances_, instanceCount_ * sizeof(SFXElementInstance*));
    instances_ = nullptr;
    instanceCount_ = 0;
}

void SFXRenderObject::Enlist()
{
    if (inActiveList_)
        return;
    gActive.Append(this, &SFXRenderObject::previous_, &SFXRenderObject::next_);
    inActiveList_ = true;
}

void SFXRenderObject::Unlist()
{
    if (!inActiveList_)
        return;
    gActive.Remove(this, &SFXRenderObject::previous_, &SFXRenderObject::next_);
    inActiveList_ = false;
}

// --- the frame (render thread) ----------------------------------------------------------------------------------

void SFXRenderObject::AdvanceAll(const FrameClocks& clocks)
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (renderer)
        renderer->BeginProfilerSample(kProfilerCounterSFX);
    gFrameNumber.fetch_add(1, std::memory_order_acq_rel);
    for (SFXRenderObject* object = gActive.first; object;) {
        SFXRenderObject* next = object->next_;
        // The objects lie all over the heap: the next one's lines (its
        // world matrix, its state and its link) load while this one advances.
        if (next) {
            __builtin_prefetch(&next->GetWorldMatrix());
            __builtin_prefetch(&next->playing_);
            __builtin_prefetch(&next->next_);
        }
        object->Advance(clocks);
        object = next;
    }
    if (renderer)
        renderer->EndProfilerSample(kProfilerCounterSFX);
}

void SFXRenderObject::MarkFinished(bool finished)
{
    if (!finished) {
        finishedFrame_.store(0, std::memory_order_release);
        return;
    }
    if (finishedFrame_.load(std::memory_order_acquire) != 0)
        return;
    // The ordinal of the frame being drawn: the frames completed before it, plus one.
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    finishedFrame_.store(renderer ? renderer->GetFramesCompleted() + 1 : 1, std::memory_order_release);
}

bool SFXRenderObject::HasFinished() const
{
    const uint32_t frame = finishedFrame_.load(std::memory_order_acquire);
    if (frame == 0)
        return false;
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    return !renderer || frame + 2 <= renderer->GetFramesPosted();
}

float SFXRenderObject::StepOf(const FrameClocks& clocks) const
{
    if (flags_ & SFXOBJECT_CLOCK_A)
        return clocks.stepA;
    if (flags_ & SFXOBJECT_CLOCK_C)
        return clocks.stepC;
    return clocks.stepB;
}

void SFXRenderObject::Advance(const FrameClocks& clocks)
{
    if (playing_ && definition_) {
        const float dt = StepOf(clocks) * speed_;
        if (instanceCount_ == 0) {
            MarkFinished(true);
        } else {
            Matrix scaled, unscaled;
            definition_->BuildOwnerMatrices(GetWorldMatrix(), scaled, unscaled);
            BoundingBox4 box = BoundingBox4::INVALID;
            bool running = false;
            bool expanded = false;
            ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition& element) {
                if (!element.enabled)
                    return;
                instance.Update(element, dt, element.scaleWithParent ? scaled : unscaled);
                running = running || instance.IsRunning();
                if (!element.expandsBoundingBox || instance.GetLocalBox().Min.x > instance.GetLocalBox().Max.x)
                    return;
                if (element.faceCameraMode != 0) {
                    BoundingBox4 turned = BoundingBox4::INVALID;
                    turned.Expand3D(instance.GetLocalBox(), instance.GetElementMatrix());
                    const float m =
                        std::max({std::fabs(turned.Min.x), std::fabs(turned.Min.y), std::fabs(turned.Min.z),
                                  std::fabs(turned.Max.x), std::fabs(turned.Max.y), std::fabs(turned.Max.z)});
                    box.Expand(BoundingBox4(Vector(-m, -m, -m, 1.0f), Vector(m, m, m, 1.0f)));
                } else {
                    box.Expand3D(instance.GetLocalBox(), instance.GetElementMatrix());
                }
                expanded = true;
            });
            if (expanded) {
                const Vector& s = definition_->scaleForAll;
                box.Min = Vector(box.Min.x * s.x, box.Min.y * s.y, box.Min.z * s.z, 1.0f);
                box.Max = Vector(box.Max.x * s.x, box.Max.y * s.y, box.Max.z * s.z, 1.0f);
                const uint32_t published = publishedCount_.load(std::memory_order_acquire);
                if (published == takenCount_.load(std::memory_order_acquire)) {
                    publishedBox_ = BoundingBox4(Vector(box.Min.x - 0.01f, box.Min.y - 0.01f, box.Min.z - 0.01f, 1.0f),
                                                 Vector(box.Max.x + 0.01f, box.Max.y + 0.01f, box.Max.z + 0.01f, 1.0f));
                    publishedCount_.store(published + 1, std::memory_order_release);
                }
            }
            MarkFinished(!running);
        }
    }
    if ((flags_ & SFXOBJECT_MAY_PARK) &&
        GetFrameNumber() > lastDrawn_.load(std::memory_order_acquire) + kParkAfterFrames && inActiveList_)
        Unlist();
}

// --- drawing (render thread) --------------------------------------------------------------------------------------

void SFXRenderObject::DrawElements(const SFXDrawContext& context, const Vector& color)
{
    if (!definition_ || instanceCount_ == 0 || (context.renderFlags & kRenderFlagNothing))
        return;
    const uint32_t view = ViewBitOf(context.renderFlags);
    Matrix scaled, unscaled;
    definition_->BuildOwnerMatrices(GetWorldMatrix(), scaled, unscaled);
    Matrix camera = Matrix::ONE;
    if (context.renderer)
        camera.Inverse(context.renderer->GetViewMatrix());
    ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition& element) {
        if (!(element.GetPassMask() & context.pass) || !(element.GetViewMask() & view))
            return;
        if ((context.renderFlags & kRenderFlagGeometryOnly) && !element.IsGeometry())
            return;
        const HDRColor hdr = element.color.Evaluate(instance.GetCursor(3));
        if (hdr.a == 0)
            return;
        const Vector own = SFXElementInstance::EvaluateColor(element, instance);
        const Vector local = instance.GetLocalColor();
        const Vector drawColor(own.x * local.x * color.x, own.y * local.y * color.y, own.z * local.z * color.z,
                               own.w * local.w * color.w);
        Matrix world = Matrix::Product(instance.GetElementMatrix(), element.scaleWithParent ? scaled : unscaled);
        world.ApplyFaceCameraMode(world, int(element.faceCameraMode), camera, element.faceCameraOffset);
        element.Draw(world, drawColor, instance, context);
    });
}

void SFXRenderObject::Draw(const Matrix&, const void* passData, uint32_t flags, uint32_t passArgumentA, uint32_t)
{
    if (!playing_)
        return;
    Enlist();
    lastDrawn_.store(GetFrameNumber(), std::memory_order_release);
    Vector color = passData ? *static_cast<const Vector*>(passData) : Vector(1, 1, 1, 1);
    const Vector& entity = GetLocalColor();
    color = Vector(color.x * entity.x, color.y * entity.y, color.z * entity.z, color.w * entity.w);
    if (useSFXColorMultiplier_) {
        const Vector& sfx = gSceneLightmaps.GetCurrentParameters().colorMultipliers[kSFXColorMultiplier];
        color = Vector(color.x * sfx.x, color.y * sfx.y, color.z * sfx.z, color.w * sfx.w);
    }
    SFXDrawContext context;
    context.renderer = TovrinRenderer::GetInstance();
    context.pass = passArgumentA == kForwardPassWithoutDeferred ? SFXPASS_FORWARD : passArgumentA;
    context.renderFlags = flags;
    DrawElements(context, color);
}

void SFXRenderObject::SubmitFrameLights(SceneRenderPass& pass, uint32_t flags)
{
    if (!playing_ || !definition_ || !(definition_->GetPassMask() & SFXPASS_LIGHTS))
        return;
    SFXDrawContext context;
    context.renderer = TovrinRenderer::GetInstance();
    context.pass = SFXPASS_LIGHTS;
    context.renderFlags = flags;
    context.submitLight = &SubmitToScenePass;
    context.lightContext = &pass;
    DrawElements(context, GetLocalColor());
}

uint32_t SFXRenderObject::GetOutlineFlags(uint32_t passFlags) const
{
    if (!playing_ || !definition_)
        return 0;
    const uint32_t view = ViewBitOf(passFlags);
    uint32_t mask = 0;
    const DynArray<SFXElementDefinition*>& elements = definition_->GetElements();
    for (uint32_t i = 0; i < instanceCount_ && i < uint32_t(elements.Count()); ++i) {
        const SFXElementDefinition* element = elements[int(i)];
        if (instances_[i] && element && (element->GetPassMask() & SFXPASS_SPECIAL) && (element->GetViewMask() & view))
            mask |= element->GetSpecialPassMask(*instances_[i]);
    }
    return mask;
}

uint32_t SFXRenderObject::DrawOutline(const Matrix&, uint32_t flags)
{
    if (!playing_ || !definition_)
        return 0;
    const uint32_t view = ViewBitOf(flags);
    Matrix scaled, unscaled;
    definition_->BuildOwnerMatrices(GetWorldMatrix(), scaled, unscaled);
    SFXDrawContext context;
    context.renderer = TovrinRenderer::GetInstance();
    context.pass = SFXPASS_SPECIAL;
    context.renderFlags = flags;
    bool drew = false;
    ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition& element) {
        if (!(element.GetPassMask() & SFXPASS_SPECIAL) || !(element.GetViewMask() & view))
            return;
        const Matrix world = Matrix::Product(instance.GetElementMatrix(), element.scaleWithParent ? scaled : unscaled);
        element.DrawSpecialPass(world, instance, context);
        drew = true;
    });
    return drew ? 1 : 0;
}

void SFXRenderObject::DrawSecondPass(const Matrix&, uint32_t flags)
{
    if (!playing_ || !definition_)
        return;
    const uint32_t view = ViewBitOf(flags);
    Matrix scaled, unscaled;
    definition_->BuildOwnerMatrices(GetWorldMatrix(), scaled, unscaled);
    SFXDrawContext context;
    context.renderer = TovrinRenderer::GetInstance();
    context.renderFlags = flags;
    ForEachInstance([&](SFXElementInstance& instance, const SFXElementDefinition& element) {
        if (!element.UsesAuxiliaryPass() || !(element.GetViewMask() & view))
            return;
        if (element.color.Evaluate(instance.GetCursor(3)).a == 0)
            return;
        const Matrix world = Matrix::Product(instance.GetElementMatrix(), element.scaleWithParent ? scaled : unscaled);
        element.DrawAuxiliaryPass(world, instance, context);
    });
}

#include "scene/SceneRenderPass.h"

#include "scene/EntityRenderingContext.h"

#include "render/RenderTask.h"
#include "render/SceneRenderHook.h"
#include "render/TovrinRenderer.h"
#include "render/effects/FakeShadows.h"
#include "render/effects/Postprocess.h"
#include "render/lights/FrameLightSelection.h"
#include "render/mesh/InstancedDrawBatch.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "render/shaders/ShaderManager.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <cstring>

namespace {

// The pass numbers handed to EntityRenderingContext::Render.
constexpr uint32_t kImmediatePass = 16;
constexpr uint32_t kDeferredPass = 8;
constexpr uint32_t kForwardPass = 1;
constexpr uint32_t kForwardPassWithoutDeferred = 64;

struct QueueSetup {
    bool sorted;
    bool colorWrites;
    bool stencil;  // false: the stencil state is left as it is
    GLenum stencilPass, stencilFail, stencilDepthFail;
    GLenum function;
    GLint reference;
    GLuint readMask;
    uint8_t writeMask;
    uint32_t subPass;
};

// Queues 0 and 1 only mark the stencil (no colour); the others draw, some of
// them tested against those marks.
constexpr QueueSetup kQueueSetups[SceneRenderPass::kRenderQueues] = {
    {false, false, true, GL_REPLACE, GL_REPLACE, GL_REPLACE, GL_ALWAYS, 255, 97, 97, 0},
    {false, false, true, GL_REPLACE, GL_REPLACE, GL_REPLACE, GL_ALWAYS, 255, 33, 33, 0},
    {true, true, true, GL_KEEP, GL_KEEP, GL_KEEP, GL_EQUAL, 0, 64, 0, 0},
    {true, true, false, 0, 0, 0, 0, 0, 0, 0, 3},
    {true, true, true, GL_KEEP, GL_KEEP, GL_KEEP, GL_EQUAL, 64, 64, 0, 0},
    {true, true, false, 0, 0, 0, 0, 0, 0, 0, 0},
    {true, true, true, GL_REPLACE, GL_REPLACE, GL_KEEP, GL_EQUAL, 192, 64, 128, 0},
    {true, true, false, 0, 0, 0, 0, 0, 0, 0, 0},
    {true, true, true, GL_REPLACE, GL_REPLACE, GL_KEEP, GL_NOTEQUAL, 0, 96, 128, 0},
    {true, true, false, 0, 0, 0, 0, 0, 0, 0, 0},
    {true, true, false, 0, 0, 0, 0, 0, 0, 0, 0},
    {true, true, false, 0, 0, 0, 0, 0, 0, 0, 0},
    {true, true, true, GL_KEEP, GL_KEEP, GL_KEEP, GL_EQUAL, 128, 128, 0, 0},
    {true, true, false, 0, 0, 0, 0, 0, 0, 0, 0},
};

// After these queues the stencil test goes off again.
bool DisablesStencilAfter(uint32_t queue)
{
    return queue == 0 || queue == 1 || queue == 2 || queue == 4 || queue == 6 || queue == 8 || queue == 12;
}

// The keys compare as their bit patterns, which orders positive floats; a key
// below zero (an object behind the camera with a large negative bias) is
// clamped to zero first, or its sign bit would sort it as the farthest.
uint32_t KeyBits(float key)
{
    if (!(key > 0.0f))
        key = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &key, sizeof(bits));
    return bits;
}

const Vector& DiffuseColorMultiplier()
{
    return gSceneLightmaps.GetCurrentParameters().colorMultipliers[0];
}

}  // namespace

SceneRenderPass::SceneRenderPass()
    : RendererFeature({RENDERTASK_BEGIN_SCENE, RENDERTASK_SUBMIT_RENDER_OBJECT, RENDERTASK_SUBMIT_LIGHT,
                       RENDERTASK_RENDER_SCENE, RENDERTASK_END_RENDERING})
{
    deferred_.reserve(kDeferredCapacity);
    forward_.reserve(kForwardCapacity);
    forwardKeys_.reserve(kForwardCapacity);
    outlined_.reserve(kOutlineCapacity);
    outlineClears_.reserve(Postprocess::kGridColumns * Postprocess::kGridRows);
    lights_.reserve(kLightCapacity);
    bucketed_.reserve(kForwardCapacity);
}

void SceneRenderPass::RunTask(TovrinRenderer& renderer, const FeatureTask& task)
{
    switch (task.GetCode()) {
    case RENDERTASK_BEGIN_SCENE: StartGathering(); break;
    case RENDERTASK_SUBMIT_RENDER_OBJECT:
        if (const SceneObjectTaskPayload* object = task.Get<SceneObjectTaskPayload>())
            Submit(renderer, object->object, object->flags);
        break;
    case RENDERTASK_SUBMIT_LIGHT:
        if (const LightTaskPayload* light = task.Get<LightTaskPayload>())
            SubmitLight(light->light);
        break;
    case RENDERTASK_RENDER_SCENE:
        if (const RenderSceneTaskPayload* scene = task.Get<RenderSceneTaskPayload>())
            RenderScene(renderer, scene->clearColor, scene->flags, scene->target);
        break;
    case RENDERTASK_END_RENDERING: EndRendering(); break;
    default: break;
    }
}

void SceneRenderPass::StartGathering()
{
    EndRendering();
    gathering_ = true;
}

void SceneRenderPass::EndRendering()
{
    deferred_.clear();
    forward_.clear();
    forwardKeys_.clear();
    outlined_.clear();
    lights_.clear();
    forwardOverflow_ = false;
}

float SceneRenderPass::ForwardSortKey(const Vector& boxMin, const Vector& boxMax, const Vector& cameraPosition,
                                      const Vector& cameraForward, float bias)
{
    Vector nearest = cameraPosition;
    nearest.Clamp(boxMin, boxMax);
    const Vector toNearest(nearest.x - cameraPosition.x, nearest.y - cameraPosition.y, nearest.z - cameraPosition.z,
                           0.0f);
    return 10000.0f + toNearest.Dot3(cameraForward) + bias;
}

void SceneRenderPass::Submit(TovrinRenderer& renderer, EntityRenderingContext* object, uint32_t flags)
{
    if (!object)
        return;
    if (!gathering_) {
        const Vector white(1, 1, 1, 1);
        object->Render(&white, flags, kImmediatePass, 0);
        return;
    }
    if ((flags & (SCENESUBMIT_SHADOWCASTER | SCENESUBMIT_DEFERRED)) && deferred_.size() < kDeferredCapacity)
        deferred_.push_back({object, flags});
    if (flags & SCENESUBMIT_FORWARD) {
        if (forward_.size() >= kForwardCapacity) {
            // The entries gathered first stay; the new one is dropped (and
            // reported once the scene is drawn).
            forwardOverflow_ = true;
        } else {
            AppendForward(renderer, object, flags);
        }
    }
    if ((flags & SCENESUBMIT_OUTLINE) && outlined_.size() < kOutlineCapacity &&
        (object->GetOutlineFlags(flags) & renderer.GetFullScreenEffectFlags()))
        outlined_.push_back({object, flags});
}

void SceneRenderPass::AppendForward(TovrinRenderer& renderer, EntityRenderingContext* object, uint32_t flags)
{
    // The camera's position and forward axis are rows 3 and 2 of the inverse
    // view.
    Matrix inverseView;
    inverseView.Inverse(renderer.GetViewMatrix());
    const BoundingBox4 box = object->GetWorldBoundingBox();
    const float key = ForwardSortKey(box.Min, box.Max, inverseView.v[3], inverseView.v[2], object->GetSortOffset());
    const uint32_t queue = std::min(object->GetRenderQueue(), kRenderQueues - 1);
    forwardKeys_.push_back({key, uint32_t(forward_.size())});
    forward_.push_back({object->GetWorldMatrix(), object, flags, queue});
}

void SceneRenderPass::SubmitLight(RenderLight* light)
{
    if (gathering_ && light && lights_.size() < kLightCapacity)
        lights_.push_back(light);
}

void SceneRenderPass::BucketForwardList(std::vector<SortKey>& keys, uint32_t queueStart[kRenderQueues + 1]) const
{
    uint32_t counts[kRenderQueues] = {};
    for (const ForwardEntry& entry : forward_)
        ++counts[entry.renderQueue];
    queueStart[0] = 0;
    for (uint32_t q = 0; q < kRenderQueues; ++q)
        queueStart[q + 1] = queueStart[q] + counts[q];
    keys.resize(forward_.size());
    uint32_t next[kRenderQueues];
    std::copy(queueStart, queueStart + kRenderQueues, next);
    for (const SortKey& key : forwardKeys_)
        keys[next[forward_[key.index].renderQueue]++] = key;
}

void SceneRenderPass::RenderScene(TovrinRenderer& renderer, const Vector& clearColor, uint32_t flags, uint8_t target)
{
    // The overlay scene (0x20000 among its flags) draws without the effects.
    const bool effects = !(flags & SCENERENDER_NOOUTLINES);
    const ScreenDescription& description = renderer.GetScreenDescription();
    if (effects) {
        GatherOutlineCells(renderer, description.enableOutlines ? renderer.GetFullScreenEffectFlags() : 0);
        // While a blurred frame is made the outline target holds it instead.
        if (gPostprocess.HasOutlineCells() && description.projectOutlines && !gPostprocess.IsCaptureActive())
            RenderOutlineMask(renderer);
    }
    fakeShadowsDrawn_ = false;
    if (effects && description.projectFakeShadows) {
        for (const ObjectEntry& entry : deferred_)
            entry.object->AddFakeShadows(entry.flags);
        FakeShadowPass::Render(renderer, renderer.HasMinimumBlend());
        fakeShadowsDrawn_ = true;
    }
    // The world goes off screen when the post-process chain composes the
    // screen from it or blurs it for a modal pane.
    const bool offScreen = effects && !(flags & SCENERENDER_FORWARDPASS64) && renderer.IsSceneDrawnOffScreen();
    if (target == 1 || offScreen) {
        renderer.BindSceneTarget();
        Vector clear = clearColor;
        if (target != 1) {
            clear = SkyColor();
            clear.w = 1.0f;
        }
        const float color[4] = {clear.x, clear.y, clear.z, clear.w};
        renderer.SetColorMask(0xF);
        renderer.SetStencilWriteMask(0xFF);
        renderer.StateCache().ClearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color,
                                          1.0f, 0);
    } else if (effects && !(flags & SCENERENDER_FORWARDPASS64)) {
        // The world's backdrop is the sky: the fog colour the distance fades into.
        const Vector sky = SkyColor();
        const float color[4] = {sky.x, sky.y, sky.z, 1.0f};
        renderer.SetColorMask(0xF);
        renderer.StateCache().ClearTarget(GL_COLOR_BUFFER_BIT, color, 1.0f, 0);
    }
    // The game's own drawing under the scene's objects.
    if (SceneRenderHook* delegate = renderer.GetGameDelegate())
        delegate->OnRenderScene(renderer);
    // Objects whose lights are their own (effects) add them now, before any draw.
    for (const ObjectEntry& entry : deferred_)
        if (entry.flags & SCENESUBMIT_SHADOWCASTER)
            entry.object->SubmitFrameLights(*this, entry.flags);
    // The draws of this scene pick their dynamic lights from the gathered list.
    FrameLightSelection::SetFrameLights(lights_.data(), uint32_t(lights_.size()));
    if (!(flags & (SCENERENDER_FORWARDPASS64 | SCENERENDER_NODEFERRED)))
        RenderDeferred(renderer, flags);
    RenderForward(renderer, flags);
    FrameLightSelection::ClearFrameLights();
    gathering_ = false;

    if (deferred_.size() >= kDeferredCapacity)
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "Too many deferred meshes visible at once. Please kick the nearest programmer's butt "
                             "and ask him to increase the buffer size or develop a better solution.");
    if (outlined_.size() >= kOutlineCapacity)
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "Too many outlined entities visible at once. Please kick the nearest programmer's "
                             "butt and ask him to increase the buffer size or develop a better solution.");
    if (forwardOverflow_)
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "Too many gathered render tasks. Certain objects will not display at all.");
}

void SceneRenderPass::GatherOutlineCells(const TovrinRenderer& renderer, uint32_t kindMask)
{
    gPostprocess.ClearOutlineCells();
    if (kindMask == 0)
        return;
    for (const ObjectEntry& entry : outlined_) {
        const uint32_t kinds = entry.object->GetOutlineFlags(entry.flags);
        if (kinds & kindMask)
            gPostprocess.MarkOutlineCells(renderer, entry.object->GetLocalBoundingBox(), entry.object->GetWorldMatrix(),
                                          kinds);
    }
    gPostprocess.BuildOutlineIndices();
}

void SceneRenderPass::RenderOutlineMask(TovrinRenderer& renderer)
{
    const RenderTarget& target = renderer.UseOutlineTarget();
    if (!target.IsValid())
        return;
    const TovrinRenderer::FramebufferBinding previous = renderer.GetFramebufferBinding();
    const RenderViewport previousViewport = renderer.GetViewport();
    RenderViewport viewport;
    viewport.width = uint32_t(target.width);
    viewport.height = uint32_t(target.height);
    renderer.BindRenderTarget(target);
    renderer.ApplyViewport(viewport);
    // The depth attached is the view's own, which the silhouettes neither
    // test nor write: only the colour is given up and cleared.
    renderer.DiscardFramebuffer(DISCARD_COLOR);
    GLStateCache& state = renderer.StateCache();
    state.DisableStencil();
    state.SetColorMask(0xF);
    state.SetStencilWriteMask(0xFF);
    renderer.SetBlendMode(BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, true, 0.0f, 0.0f);
    // Only where the composition will read: the marked cells, not the whole
    // target (what lies outside them is never read).
    gPostprocess.GetOutlineReadRectangles(target.width, target.height, outlineClears_);
    const float clear[4] = {0, 0, 0, 0};
    state.ClearRectangles(GL_COLOR_BUFFER_BIT, clear, 1.0f, 0, outlineClears_.data(), uint32_t(outlineClears_.size()));
    // The silhouettes, each outline group into its own colour channel.
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    const uint32_t effectFlags = renderer.GetFullScreenEffectFlags();
    for (const ObjectEntry& entry : outlined_)
        if (entry.object->GetOutlineFlags(entry.flags) & effectFlags)
            entry.object->RenderOutline(entry.flags);
    state.SetColorMask(0xF);
    renderer.RestoreFramebufferBinding(previous);
    renderer.ApplyViewport(previousViewport);
}

Vector SceneRenderPass::SkyColor()
{
    const Vector& fog = gSceneLightmaps.GetCurrentParameters().fogColor;
    return Vector(fog.x, fog.y, fog.z, 1.0f);
}

void SceneRenderPass::RenderDeferred(TovrinRenderer& renderer, uint32_t flags)
{
    // Unit 5: the scene's cloud map; unit 6: this frame's fake shadows (white,
    // no shadow at all, when they were not drawn).
    constexpr uint32_t kClamp = SAMPLER_CLAMP_U | SAMPLER_CLAMP_V;
    renderer.SetTexture(5, gSceneLightmaps.GetCloudTexture(), kClamp);
    const GLTexture* shadows = fakeShadowsDrawn_ ? renderer.GetFakeShadowTarget().color : nullptr;
    renderer.SetTexture(6, shadows ? shadows : gShaderManager.GetSystemTexture(SYSTEMTEXTURE_WHITE), kClamp);
    const Vector multiplier = DiffuseColorMultiplier();
    // Rigid meshes gather in the batch and are drawn by runs of one mesh.
    gInstancedDrawBatch.Begin(kDeferredPass, flags);
    for (const ObjectEntry& entry : deferred_)
        if (entry.flags & SCENESUBMIT_DEFERRED)
            entry.object->Render(&multiplier, entry.flags, kDeferredPass, 0);
    gInstancedDrawBatch.Flush(renderer);
    renderer.SetTexture(5, nullptr, 0);
    renderer.SetTexture(6, nullptr, 0);
    renderer.StateCache().DisableStencil();
}

bool SceneRenderPass::SetUpQueue(TovrinRenderer& renderer, uint32_t queue)
{
    const QueueSetup& setup = kQueueSetups[queue];
    GLStateCache& state = renderer.StateCache();
    state.SetColorMask(setup.colorWrites ? 0xF : 0);
    if (setup.stencil) {
        state.SetStencilOp(setup.stencilPass, setup.stencilFail, setup.stencilDepthFail);
        state.SetStencilFunc(setup.function, setup.reference, setup.readMask, setup.writeMask);
    }
    return setup.sorted;
}

void SceneRenderPass::RenderForward(TovrinRenderer& renderer, uint32_t flags)
{
    if (forward_.empty())
        return;
    uint32_t queueStart[kRenderQueues + 1];
    BucketForwardList(bucketed_, queueStart);
    const Vector multiplier = DiffuseColorMultiplier();
    const uint32_t pass = (flags & SCENERENDER_FORWARDPASS64) ? kForwardPassWithoutDeferred : kForwardPass;
    for (uint32_t queue = 0; queue < kRenderQueues; ++queue) {
        const uint32_t begin = queueStart[queue];
        const uint32_t end = queueStart[queue + 1];
        if (begin == end || !renderer.IsRenderQueueEnabled(queue))
            continue;
        if (SetUpQueue(renderer, queue))
            // Far to near; positive float keys order as their bit patterns.
            std::stable_sort(bucketed_.begin() + begin, bucketed_.begin() + end,
                             [](const SortKey& a, const SortKey& b) { return KeyBits(a.key) > KeyBits(b.key); });
        for (uint32_t i = begin; i < end; ++i) {
            const ForwardEntry& entry = forward_[bucketed_[i].index];
            entry.object->Render(&multiplier, entry.flags, pass, kQueueSetups[queue].subPass);
        }
        if (queue <= 1)
            renderer.StateCache().SetColorMask(0xF);
        if (DisablesStencilAfter(queue))
            renderer.StateCache().DisableStencil();
    }
    renderer.StateCache().DisableStencil();
}

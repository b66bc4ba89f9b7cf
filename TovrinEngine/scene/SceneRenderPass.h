#pragma once
// SceneRenderPass: what the render thread does with a frame's gathered scene.
//
// Between BeginScene (RENDERTASK_BEGIN_SCENE) and RenderScene (RENDERTASK_RENDER_SCENE) the render objects
// the entity gathering submits (RENDERTASK_SUBMIT_RENDER_OBJECT) are sorted into lists by their
// submission flags:
//
//   0x40 / 0x80  deferred list (8192): 0x40 casts a fake shadow, 0x80 is
//                drawn by the opaque deferred pass
//   0x20         forward list (1024), drawn per render queue 0..13 in the
//                forward pass, sorted back to front where the queue says so;
//                once full, later entries of the frame are dropped
//   0x200        outline list (1024), when the object's outline bits meet
//                the frame's full-screen effect flags
//
// and the lights of the frame (RENDERTASK_SUBMIT_LIGHT) into the light list (512). The scene is
// drawn as: the fake shadows of the deferred list's casters (project "Fake
// shadows"), the sky (the environment's fog colour) behind a scene drawn to
// the screen, the deferred pass with the diffuse colour multiplier of the
// scene environment's current set (rigid meshes drawn by runs of one mesh
// through the instanced draw batch), then the forward pass. Outside
// BeginScene/RenderScene a submitted object is drawn at once. EndRendering
// (RENDERTASK_END_RENDERING) empties every list. Limits are enforced per entry and reported
// once per RenderScene.
//
// The pass is the renderer feature of those five tasks: registered with the
// renderer, it receives them as they run (RunTask).
//
// Render thread only.

#include "render/GLStateCache.h"
#include "render/RendererFeature.h"

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

class EntityRenderingContext;
class TovrinRenderer;
class RenderLight;

enum SceneSubmissionFlag : uint32_t {
    SCENESUBMIT_FORWARD = 0x20,
    SCENESUBMIT_SHADOWCASTER = 0x40,
    SCENESUBMIT_DEFERRED = 0x80,
    SCENESUBMIT_OUTLINE = 0x200,
};

enum SceneRenderFlag : uint32_t {
    SCENERENDER_FORWARDPASS64 = 0x4000,  // forward objects draw with pass 64; no deferred pass
    SCENERENDER_NODEFERRED = 0x10000,
    SCENERENDER_NOOUTLINES = 0x20000,
};

class SceneRenderPass : public RendererFeature {
public:
    static constexpr uint32_t kDeferredCapacity = 8192;
    static constexpr uint32_t kForwardCapacity = 1024;
    static constexpr uint32_t kOutlineCapacity = 1024;
    static constexpr uint32_t kLightCapacity = 512;
    static constexpr uint32_t kRenderQueues = 14;

    struct ObjectEntry {
        EntityRenderingContext* object;
        uint32_t flags;
    };
    struct ForwardEntry {
        Matrix world;
        EntityRenderingContext* object;
        uint32_t flags;
        uint32_t renderQueue;
    };
    struct SortKey {
        float key;
        uint32_t index;
    };

    SceneRenderPass();

    // --- the frame's tasks ---------------------------------------------------------
    // RENDERTASK_BEGIN_SCENE: empties the lists and starts gathering.
    void StartGathering();
    // RENDERTASK_SUBMIT_RENDER_OBJECT.
    void Submit(TovrinRenderer& renderer, EntityRenderingContext* object, uint32_t flags);
    // RENDERTASK_SUBMIT_LIGHT: only while gathering.
    void SubmitLight(RenderLight* light);
    // RENDERTASK_RENDER_SCENE: draws the gathered scene and ends gathering. The vector is the
    // clear colour of target 1 (the scene target).
    void RenderScene(TovrinRenderer& renderer, const Vector& clearColor, uint32_t flags, uint8_t target);
    // RENDERTASK_END_RENDERING: empties the lists.
    void EndRendering();
    // The five tasks above as the renderer runs them.
    void RunTask(TovrinRenderer& renderer, const FeatureTask& task) override;

    // --- what was gathered -------------------------------------------------------------
    bool IsGathering() const { return gathering_; }
    const std::vector<ObjectEntry>& GetDeferred() const { return deferred_; }
    const std::vector<ForwardEntry>& GetForward() const { return forward_; }
    const std::vector<ObjectEntry>& GetOutlined() const { return outlined_; }
    const std::vector<RenderLight*>& GetLights() const { return lights_; }
    bool HasForwardOverflow() const { return forwardOverflow_; }

    // Back-to-front key of a forward entry: 10000 plus the distance along the
    // camera's forward axis to the nearest point of the box, plus the bias.
    static float ForwardSortKey(const Vector& boxMin, const Vector& boxMax, const Vector& cameraPosition,
                                const Vector& cameraForward, float bias);
    // The forward entries' keys grouped by render queue (queue order, list
    // order within a queue); queueStart gets kRenderQueues + 1 offsets.
    void BucketForwardList(std::vector<SortKey>& keys, uint32_t queueStart[kRenderQueues + 1]) const;

private:
    // The outline grid's cells of the outlined objects whose kinds meet the mask.
    void GatherOutlineCells(const TovrinRenderer& renderer, uint32_t kindMask);
    // The outlined objects' silhouettes into the outline target.
    void RenderOutlineMask(TovrinRenderer& renderer);
    // The colour of the world's backdrop: the current set's fog colour.
    static Vector SkyColor();
    void AppendForward(TovrinRenderer& renderer, EntityRenderingContext* object, uint32_t flags);
    void RenderDeferred(TovrinRenderer& renderer, uint32_t flags);
    void RenderForward(TovrinRenderer& renderer, uint32_t flags);
    // Stencil and colour set-up of a render queue; false when its entries keep
    // list order.
    static bool SetUpQueue(TovrinRenderer& renderer, uint32_t queue);

    bool gathering_ = false;
    bool forwardOverflow_ = false;
    bool fakeShadowsDrawn_ = false;
    std::vector<ObjectEntry> deferred_;
    std::vector<ForwardEntry> forward_;
    std::vector<SortKey> forwardKeys_;
    std::vector<ObjectEntry> outlined_;
    std::vector<RenderLight*> lights_;
    std::vector<SortKey> bucketed_;
    std::vector<PixelRectangle> outlineClears_;
};

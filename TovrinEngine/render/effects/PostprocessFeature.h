#pragma once
// PostprocessFeature: the post-process chain and the outline composition
// (gPostprocess) on the renderer - its device data with the shared buffers,
// RENDERTASK_APPLY_FULL_SCREEN_EFFECTS and RENDERTASK_CLEAR_OUTLINE_CELLS, and
// where the scene is drawn: the scene colour target once the chain is ready,
// the quarter scene target while a blurred frame is captured or shown.
//
// Render thread only (construction aside).

#include "render/RenderTask.h"
#include "render/RendererFeature.h"
#include "render/effects/Postprocess.h"

class PostprocessFeature : public RendererFeature {
public:
    PostprocessFeature() : RendererFeature({RENDERTASK_APPLY_FULL_SCREEN_EFFECTS, RENDERTASK_CLEAR_OUTLINE_CELLS}) {}

    void CreateDependentData(TovrinRenderer& renderer) override { gPostprocess.CreateDeviceData(renderer); }
    void ReleaseDependentData(TovrinRenderer&) override { gPostprocess.ReleaseDeviceData(); }
    void RunTask(TovrinRenderer& renderer, const FeatureTask& task) override
    {
        if (const FullScreenEffectsTaskPayload* effects = task.Get<FullScreenEffectsTaskPayload>())
            gPostprocess.Render(renderer, effects->flags);
        else if (task.GetCode() == RENDERTASK_CLEAR_OUTLINE_CELLS)
            gPostprocess.ClearOutlineCells();
    }
    uint32_t GetSceneTargetWishes(const TovrinRenderer&) const override
    {
        return (gPostprocess.IsChainReady() ? SCENETARGETWISH_SCENE_COLOR : 0u) |
               (gPostprocess.IsCaptureActive() ? SCENETARGETWISH_QUARTER_CAPTURE : 0u);
    }
};

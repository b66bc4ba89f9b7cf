#pragma once
// DebugDrawingFeature: the debug drawing tasks (DebugDrawing.h) on the
// renderer, with the drawing's device data made with the shared buffers.
//
// Render thread only (construction aside).

#include "render/RenderTask.h"
#include "render/RendererFeature.h"
#include "render/effects/DebugDrawing.h"

class DebugDrawingFeature : public RendererFeature {
public:
    DebugDrawingFeature()
        : RendererFeature({RENDERTASK_DRAW_DEBUG_BOX, RENDERTASK_DRAW_DEBUG_SOLID_BOX, RENDERTASK_DRAW_DEBUG_SPHERE})
    {
    }

    void CreateDependentData(TovrinRenderer& renderer) override { DebugDrawing::CreateDeviceData(renderer); }
    void ReleaseDependentData(TovrinRenderer&) override { DebugDrawing::ReleaseDeviceData(); }
    void RunTask(TovrinRenderer& renderer, const FeatureTask& task) override
    {
        const DebugDrawTaskPayload* debug = task.Get<DebugDrawTaskPayload>();
        if (!debug)
            return;
        switch (task.GetCode()) {
        case RENDERTASK_DRAW_DEBUG_BOX:
            DebugDrawing::DrawBox(renderer, debug->box, debug->matrix, debug->color);
            break;
        case RENDERTASK_DRAW_DEBUG_SOLID_BOX:
            DebugDrawing::DrawSolidBox(renderer, debug->box, debug->matrix, debug->color, debug->mirrored,
                                       debug->depthTest);
            break;
        case RENDERTASK_DRAW_DEBUG_SPHERE:
            DebugDrawing::DrawSphere(renderer, debug->matrix, debug->color);
            break;
        default:
            break;
        }
    }
};

#pragma once
// DebugDrawingFeature: the debug drawing tasks (DebugDrawing.h) on the
// renderer - boxes, spheres, and the light and marker gizmos - with the
// drawing's device data made with the shared buffers. Task 62 is served by
// nothing: its payload is read and dropped.
//
// Render thread only (construction aside).

#include "render/RenderTask.h"
#include "render/RendererFeature.h"
#include "render/effects/DebugDrawing.h"

class DebugDrawingFeature : public RendererFeature {
public:
    DebugDrawingFeature()
        : RendererFeature({RENDERTASK_DRAW_DEBUG_BOX, RENDERTASK_DRAW_DEBUG_SOLID_BOX, RENDERTASK_DRAW_DEBUG_SPHERE,
                           RENDERTASK_DRAW_DEBUG_POINT_LIGHT, RENDERTASK_DRAW_DEBUG_SPOT_LIGHT,
                           RENDERTASK_DRAW_DEBUG_TUBE_LIGHT, RENDERTASK_DRAW_DEBUG_DIRECTIONAL_LIGHT,
                           RENDERTASK_DRAW_DEBUG_MARKER, RENDERTASK_DRAW_DEBUG_FLAG})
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
        case RENDERTASK_DRAW_DEBUG_BOX: DebugDrawing::DrawBox(renderer, debug->box, debug->matrix, debug->color); break;
        case RENDERTASK_DRAW_DEBUG_SOLID_BOX:
            DebugDrawing::DrawSolidBox(renderer, debug->box, debug->matrix, debug->color, debug->mirrored,
                                       debug->depthTest);
            break;
        case RENDERTASK_DRAW_DEBUG_SPHERE: DebugDrawing::DrawSphere(renderer, debug->matrix, debug->color); break;
        case RENDERTASK_DRAW_DEBUG_POINT_LIGHT:
            DebugDrawing::DrawPointLight(renderer, debug->matrix, debug->color, debug->minFalloff, debug->maxFalloff);
            break;
        case RENDERTASK_DRAW_DEBUG_SPOT_LIGHT:
            DebugDrawing::DrawSpotLight(renderer, debug->matrix, debug->color, debug->minFalloff, debug->maxFalloff,
                                        debug->extent);
            break;
        case RENDERTASK_DRAW_DEBUG_TUBE_LIGHT:
            DebugDrawing::DrawTubeLight(renderer, debug->matrix, debug->color, debug->minFalloff, debug->maxFalloff,
                                        debug->extent);
            break;
        case RENDERTASK_DRAW_DEBUG_DIRECTIONAL_LIGHT:
            DebugDrawing::DrawDirectionalLight(renderer, debug->matrix, debug->color);
            break;
        case RENDERTASK_DRAW_DEBUG_MARKER: DebugDrawing::DrawMarker(renderer, debug->matrix, debug->style); break;
        case RENDERTASK_DRAW_DEBUG_FLAG:
            DebugDrawing::DrawFlag(renderer, debug->matrix, debug->color, debug->style);
            break;
        default: break;
        }
    }
};

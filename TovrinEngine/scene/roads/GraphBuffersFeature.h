#pragma once
// GraphBuffersFeature: the road bands' shared buffers
// (GraphRenderingContext), made with the renderer's shared buffers and
// destroyed before they go.
//
// Render thread only (construction aside).

#include "scene/roads/GraphRenderingContext.h"

#include "render/RendererFeature.h"

class GraphBuffersFeature : public RendererFeature {
public:
    void CreateDependentData(TovrinRenderer& renderer) override
    {
        GraphRenderingContext::CreateSharedBuffers(renderer);
    }
    void ReleaseDependentData(TovrinRenderer&) override { GraphRenderingContext::DestroySharedBuffers(); }
};

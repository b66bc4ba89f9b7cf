#pragma once
// MeshTaskFeature: the renderer's mesh tasks drawn by the mesh drawing - the
// preview and instance draws of RENDERTASK_DRAW_INSTANCED_MESH and
// RENDERTASK_DRAW_INSTANCED_MESH_BONES and the wireframe draws of
// RENDERTASK_DRAW_MESH_WIREFRAME and RENDERTASK_DRAW_MESH_WIREFRAME_BONES. A
// mesh not created yet, or whose release was asked for, is not drawn.
//
// Render thread only (construction aside).

#include "render/RendererFeature.h"

class MeshTaskFeature : public RendererFeature {
public:
    MeshTaskFeature();

    void RunTask(TovrinRenderer& renderer, const FeatureTask& task) override;
};

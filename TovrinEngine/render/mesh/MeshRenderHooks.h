#pragma once
// Where the renderer's mesh tasks reach the mesh drawing: the preview and
// instance draws of RENDERTASK_DRAW_INSTANCED_MESH and
// RENDERTASK_DRAW_INSTANCED_MESH_BONES and the wireframe draws of
// RENDERTASK_DRAW_MESH_WIREFRAME and RENDERTASK_DRAW_MESH_WIREFRAME_BONES. The
// engine's hook object forwards its DrawInstancedMesh and DrawMeshWireframe to
// the two functions below; MeshRenderHooks does exactly that, for tests and for
// an engine without other hooks.
//
// Render thread only.

#include "render/RendererHooks.h"

void DrawInstancedMeshTask(TovrinRenderer& renderer, const InstancedMeshTaskPayload& payload);
void DrawMeshWireframeTask(TovrinRenderer& renderer, MeshRenderData* mesh, const Matrix& matrix, const Vector& color,
                           const Matrix3x4* bones, uint32_t boneCount);

class MeshRenderHooks : public RendererHooks {
public:
    void DrawInstancedMesh(TovrinRenderer& renderer, const InstancedMeshTaskPayload& payload) override
    {
        DrawInstancedMeshTask(renderer, payload);
    }
    void DrawMeshWireframe(TovrinRenderer& renderer, MeshRenderData* mesh, const Matrix& matrix, const Vector& color,
                           const Matrix3x4* bones, uint32_t boneCount) override
    {
        DrawMeshWireframeTask(renderer, mesh, matrix, color, bones, boneCount);
    }
};

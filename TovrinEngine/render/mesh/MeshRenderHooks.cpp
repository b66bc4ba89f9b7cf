#include "render/mesh/MeshRenderHooks.h"

#include "render/mesh/MeshRenderData.h"

void DrawInstancedMeshTask(TovrinRenderer& renderer, const InstancedMeshTaskPayload& payload)
{
    if (!payload.mesh || !payload.mesh->IsCreated() || payload.mesh->IsReleaseRequested())
        return;
    payload.mesh->DrawInstance(renderer, payload.instance, payload.color, payload.presetIndex, payload.mirrored != 0,
                               payload.bones, payload.boneCount);
}

void DrawMeshWireframeTask(TovrinRenderer& renderer, MeshRenderData* mesh, const Matrix& matrix, const Vector& color,
                           const Matrix3x4* bones, uint32_t boneCount)
{
    if (!mesh || !mesh->IsCreated())
        return;
    mesh->DrawWireframe(renderer, matrix, color, bones, boneCount);
}

#include "render/mesh/MeshTaskFeature.h"

#include "render/RenderTask.h"
#include "render/mesh/InstancedDrawBatch.h"
#include "render/mesh/MeshRenderData.h"

MeshTaskFeature::MeshTaskFeature()
    : RendererFeature({RENDERTASK_DRAW_INSTANCED_MESH, RENDERTASK_DRAW_INSTANCED_MESH_BONES,
                       RENDERTASK_DRAW_MESH_WIREFRAME, RENDERTASK_DRAW_MESH_WIREFRAME_BONES})
{
}

void MeshTaskFeature::RunTask(TovrinRenderer& renderer, const FeatureTask& task)
{
    if (const InstancedMeshTaskPayload* instance = task.Get<InstancedMeshTaskPayload>()) {
        MeshRenderData* mesh = instance->mesh;
        if (!mesh || !mesh->IsCreated() || mesh->IsReleaseRequested())
            return;
        // Joins the open batch of a pass, or is drawn at once; every part is drawn.
        gInstancedDrawBatch.Add(renderer, mesh, instance->instance, instance->second, instance->color, 1.0f,
                                instance->mirrored != 0, instance->presetIndex, instance->bones, instance->boneCount, 0,
                                16, 0);
    } else if (const MeshWireframeTaskPayload* wireframe = task.Get<MeshWireframeTaskPayload>()) {
        MeshRenderData* mesh = wireframe->mesh;
        if (!mesh || !mesh->IsCreated())
            return;
        mesh->DrawWireframe(renderer, wireframe->matrix, wireframe->color, wireframe->bones, wireframe->boneCount);
    }
}

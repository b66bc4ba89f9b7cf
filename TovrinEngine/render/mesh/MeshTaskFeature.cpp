#include "render/mesh/MeshTaskFeature.h"

#include "render/RenderTask.h"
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
        mesh->DrawInstance(renderer, instance->instance, instance->color, instance->presetIndex,
                           instance->mirrored != 0, instance->bones, instance->boneCount);
    } else if (const MeshWireframeTaskPayload* wireframe = task.Get<MeshWireframeTaskPayload>()) {
        MeshRenderData* mesh = wireframe->mesh;
        if (!mesh || !mesh->IsCreated())
            return;
        mesh->DrawWireframe(renderer, wireframe->matrix, wireframe->color, wireframe->bones, wireframe->boneCount);
    }
}

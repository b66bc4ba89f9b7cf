#include "render/mesh/MeshRenderData.h"

#include "core/containers/IntrusiveList.h"

#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/textures/TextureUpload.h"

#include "core/files/FileReader.h"

#include <mutex>

namespace {

std::mutex gRegistryLock;
IntrusiveList<MeshRenderData> gRegistry;
int gRegistryCount = 0;

}  // namespace

// --- life and registry -------------------------------------------------------------------------------

MeshRenderData::MeshRenderData()
{
    std::lock_guard<std::mutex> guard(gRegistryLock);
    gRegistry.Append(this, &MeshRenderData::previous_, &MeshRenderData::next_);
    ++gRegistryCount;
}

MeshRenderData::~MeshRenderData()
{
    {
        std::lock_guard<std::mutex> guard(gRegistryLock);
        gRegistry.Remove(this, &MeshRenderData::previous_, &MeshRenderData::next_);
        --gRegistryCount;
    }
    ReleaseGPUObjects();
}

int MeshRenderData::GetRegistryCount()
{
    std::lock_guard<std::mutex> guard(gRegistryLock);
    return gRegistryCount;
}

void MeshRenderData::ReselectAllShaders()
{
    std::lock_guard<std::mutex> guard(gRegistryLock);
    for (MeshRenderData* data = gRegistry.first; data; data = data->next_)
        for (MeshPreset& preset : data->presets_)
            for (MeshMaterial& material : preset.materials)
                material.SelectShaders(1);
}

void MeshRenderData::Discard()
{
    // A geometry that reached the GPU goes to the render thread; one that
    // never did (tests without a renderer) has nothing that thread must delete.
    if (TovrinRenderer::GetRunningInstance())
        Release(false);
    else
        delete this;
}

// --- reading -------------------------------------------------------------------------------------------------

bool MeshRenderData::ReadGeometry(FileReader& reader, uint32_t version, bool loadResources)
{
    ReleaseGPUObjects();
    if (!MeshGeometry::ReadGeometry(reader, version, loadResources))
        return false;
    if (loadResources)
        for (MeshPreset& preset : presets_)
            for (MeshMaterial& material : preset.materials)
                material.LoadResources();
    CreateGPUObjects();
    MarkCreated();
    return true;
}

// --- GPU objects ------------------------------------------------------------------------------------------

void MeshRenderData::CreateGPUObjects()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted())
        return;
    // A job on the resource creation queue runs after every task posted
    // before it; a waiting job hands the waiting thread's own open batch over
    // first (RenderJob::Wait), so the application thread may load here too.
    for (int which = 0; which < 2; ++which) {
        const DynArray<VertexElement>& declaration = declarations_[which];
        if (declaration.IsEmpty() || declaration[0].type == VERTEXTYPE_UNUSED)
            continue;
        VertexLayoutJob job(false, uint32_t(declaration.Count()), declaration.Data(), true);
        job.Submit(true);
        layouts_[which] = job.GetLayout();
    }
    const DynArray<uint8_t>* vertexBlocks[2] = {&vertexData_, &secondVertexData_};
    for (int which = 0; which < 2; ++which) {
        if (vertexBlocks[which]->IsEmpty())
            continue;
        VertexBufferUploadJob job(false, vertexDescriptions_[which].usage & kBufferUsageStream,
                                  vertexBlocks[which]->Data(), uint32_t(vertexBlocks[which]->Count()), true);
        job.Submit(true);
        vertexBuffers_[which] = job.GetBuffer();
    }
    const DynArray<uint16_t>* indexBlocks[2] = {&indices_, &lineIndices_};
    for (int which = 0; which < 2; ++which) {
        if (indexBlocks[which]->IsEmpty())
            continue;
        IndexBufferUploadJob job(false, indexDescriptions_[which].usage & kBufferUsageStream,
                                 indexBlocks[which]->Data(), uint32_t(indexBlocks[which]->Count()) * 2, true);
        job.Submit(true);
        indexBuffers_[which] = job.GetBuffer();
    }
}

void MeshRenderData::ReleaseGPUObjects()
{
    // GPU objects exist only where a renderer made them, and this object is
    // then deleted on its render thread.
    for (int which = 0; which < 2; ++which) {
        TovrinRenderer::ReleaseBuffer(layouts_[which]);
        TovrinRenderer::ReleaseBuffer(vertexBuffers_[which]);
        TovrinRenderer::ReleaseBuffer(indexBuffers_[which]);
    }
}

// --- resources -------------------------------------------------------------------------------------------

void MeshRenderData::SetResourceFlags(uint32_t flags)
{
    for (MeshPreset& preset : presets_)
        for (MeshMaterial& material : preset.materials)
            material.SetResourceFlags(flags);
}

void MeshRenderData::ReleaseMaterials()
{
    for (MeshPreset& preset : presets_)
        for (MeshMaterial& material : preset.materials)
            material.Release();
}

// The mesh template's behaviour apart from its data (MeshSchemas.cpp): its
// preview drawing and the mesh entities it makes and refreshes.

#include "scene/mesh/MeshTemplate.h"

#include "render/TovrinRenderer.h"
#include "render/mesh/MeshRenderData.h"
#include "scene/mesh/MeshEntity.h"

#include <strings.h>

Entity* MeshTemplate::CreateEntityInstance()
{
    return new MeshEntity();
}

MeshGeometry* MeshTemplate::CreateGeometry() const
{
    return new MeshRenderData();
}

MeshRenderData* MeshTemplate::GetRenderData() const
{
    return dynamic_cast<MeshRenderData*>(GetGeometry());
}

void MeshTemplate::SetResourceFlags(uint32_t bits)
{
    EntityTemplate::SetResourceFlags(bits);
    if (MeshRenderData* data = GetRenderData())
        data->SetResourceFlags(bits);
}

int MeshTemplate::DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t, uint32_t extra)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    MeshRenderData* data = GetRenderData();
    if (!data)
        return 0;
    if (renderer) {
        const uint32_t preset = extra < uint32_t(data->GetPresetCount()) ? extra : 0;
        renderer->DrawInstancedMesh(data, matrix, Matrix::ONE, GetStaticBoundingBox(), colour, preset, 0, nullptr, 0);
    }
    return 1;
}

int MeshTemplate::DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    MeshRenderData* data = GetRenderData();
    if (!data)
        return 0;
    const Vector colour = (flags & 2) ? Vector(1, 1, 1, 1) : GetWireframeColor().ToVector();
    if (renderer)
        renderer->DrawMeshWireframe(data, matrix, colour, nullptr, 0);
    return 1;
}

void MeshTemplate::OnPropertyChanged(const char* propertyName)
{
    EntityTemplate::OnPropertyChanged(propertyName);
    // The node tree comes from the binary data; the free text describing it
    // is not interpreted, so editing it changes no node. The entities still
    // rebuild their controllers, as after any change of the animation setup.
    if (GetHierarchy() && propertyName && strcasecmp(propertyName, "Animation tree definition") == 0)
        MeshEntity::RefreshEntitiesOf(this);
    RecomputeCollisionBox();
}

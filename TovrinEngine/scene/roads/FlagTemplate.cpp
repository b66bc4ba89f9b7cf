/*
 * Gives road flags their shared template: a marker box and an editor drawing, both driven by one
 * size. The constructor sets the type, colour and box; a property change rebuilds the box before
 * the base class reacts. Both wireframe entry points end in PostFlagDrawing, which does nothing
 * when there is no renderer.
 */
#include "scene/roads/FlagTemplate.h"

#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "render/RendererPosts.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/RoadTemplateColor.h"

namespace {

// The marker box at "Size" 1.
const Vector kMarkerMin(-1.5f, 0.0f, -1.5f, 1.0f);
const Vector kMarkerMax(1.5f, 4.8f, 1.95f, 1.0f);

BoundingBox4 MarkerBox(float size)
{
    return BoundingBox4(Vector(kMarkerMin.x * size, kMarkerMin.y * size, kMarkerMin.z * size, 1.0f),
                        Vector(kMarkerMax.x * size, kMarkerMax.y * size, kMarkerMax.z * size, 1.0f));
}

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(FlagTemplate, "FlagTemplate", EntityTemplate)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Size", &FlagTemplate::size_));
    EntityTypeHierarchy::SetEntry(ENTITY_FLAG, ENTITY_NULL, "FlagTemplate");
}

FlagTemplate::FlagTemplate()
{
    SetType(ENTITY_FLAG);
    SetRoadTemplateColor(*this, HDRColor(Vector(0.3f, 0.3f, 1.0f, 1.0f)));
    SetStaticBoundingBox(MarkerBox(1.0f));
}

void FlagTemplate::OnPropertyChanged(const char* propertyName)
{
    // The box must be replaced before the base call, which tells the flags, because they take
    // their local box from it.
    SetStaticBoundingBox(MarkerBox(size_));
    EntityTemplate::OnPropertyChanged(propertyName);
}

Entity* FlagTemplate::CreateEntityInstance()
{
    return new FlagEntity;
}

int FlagTemplate::DrawWireframe(const Matrix& matrix, const Vector&, uint32_t flags, uint32_t)
{
    Matrix scale;
    scale.LoadScale(size_);
    Matrix scaled;
    scaled.Mul(matrix, scale);
    PostFlagDrawing(scaled, flags);
    return 0;
}

int FlagTemplate::DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags)
{
    PostFlagDrawing(matrix, flags);
    return 0;
}

void FlagTemplate::PostFlagDrawing(const Matrix& matrix, uint32_t flags) const
{
    RendererPosts* renderer = RendererPosts::GetInstance();
    if (!renderer)
        return;
    const Vector colour = (flags & 2) ? Vector(1, 1, 1, 1) : GetWireframeColor().ToVector();
    renderer->DrawDebugFlag(matrix, colour, (flags & 4) ? 1 : 0);
}

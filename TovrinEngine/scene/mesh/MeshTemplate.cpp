#include "scene/mesh/MeshTemplate.h"

#include "core/animation/AnimationResource.h"
#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/resources/ResourceManager.h"
#include "render/TovrinRenderer.h"
#include "render/mesh/MeshRenderData.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshHierarchy.h"

#include <strings.h>

namespace {

const char* const kCollisionTypeNames[] = {"None", "Box", "Face", nullptr};
constexpr int kDataChannel = CHANNEL_DATA;

}  // namespace

// --- MeshTemplateAnimationDefinition ----------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(MeshTemplateAnimationDefinition, "MeshTemplateAnimationDefinition", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &MeshTemplateAnimationDefinition::name_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("File name", &MeshTemplateAnimationDefinition::fileName_,
                                                     PROPERTYFLAG_RESOURCE, kAnimationFolder));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Time", &MeshTemplateAnimationDefinition::time_));
}

// --- MeshTemplate ---------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(MeshTemplate, "MeshTemplate", EntityTemplate)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(
        MakeProperty<PROPERTY_STRING>("Imported from file", &MeshTemplate::importedFrom_, PROPERTYFLAG_RANDOM_ID));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Optimizable mesh", &MeshTemplate::optimizableMesh_));
    d->AddProperty(MakeGroup("Physics"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Player collision type", &MeshTemplate::playerCollisionType_,
                                                       kCollisionTypeNames));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Dynamic player collision", &MeshTemplate::dynamicPlayerCollision_));
    d->AddProperty(MakeProperty<PROPERTY_BOUNDINGBOX>("Collision bounding box", &MeshTemplate::collisionBox_,
                                                      PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(
        MakeProperty<PROPERTY_VECTOR>("Collision box scale", &MeshTemplate::collisionScale_, PROPERTYFLAG_LAYOUT));
    d->AddProperty(
        MakeProperty<PROPERTY_VECTOR>("Collision box offset", &MeshTemplate::collisionOffset_, PROPERTYFLAG_LAYOUT));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Rough LOS collision type",
                                                       &MeshTemplate::roughLOSCollisionType_, kCollisionTypeNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Exact LOS collision type",
                                                       &MeshTemplate::exactLOSCollisionType_, kCollisionTypeNames));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("LOS mask", &MeshTemplate::losMask_, 0x200));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Expands walkable area", &MeshTemplate::expandsWalkableArea_));
    d->AddProperty(MakeGroup("Animation"));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Animation tree definition", &MeshTemplate::animationTreeDefinition_,
                                                 PROPERTYFLAG_FREE_TEXT));
    d->AddProperty(MakeEmbeddedArrayProperty("Animations", &MeshTemplate::animations_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("XSI animation scale", &MeshTemplate::animationScale_,
                                                PROPERTYFLAG_ENGINE_MAINTAINED));
    EntityTypeHierarchy::SetEntry(ENTITY_MESH, ENTITY_NULL, "MeshTemplate");
}

MeshTemplate::MeshTemplate()
{
    SetType(ENTITY_MESH);
}

MeshTemplate::~MeshTemplate()
{
    ReleaseGeometry();
    delete hierarchy_;
    hierarchy_ = nullptr;
    ReleaseAnimationResources();
}

void MeshTemplate::ReleaseGeometry()
{
    if (!geometry_)
        return;
    // A geometry that reached the GPU goes to the render thread; one that
    // never did (tools, tests) has nothing that thread must delete.
    if (TovrinRenderer::GetRunningInstance())
        geometry_->Release(false);
    else
        delete geometry_;
    geometry_ = nullptr;
}

Entity* MeshTemplate::CreateEntityInstance()
{
    return new MeshEntity();
}

void MeshTemplate::SetResourceFlags(uint32_t bits)
{
    EntityTemplate::SetResourceFlags(bits);
    if (geometry_)
        geometry_->SetResourceFlags(bits);
}

int MeshTemplate::DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t, uint32_t extra)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!geometry_)
        return 0;
    if (renderer) {
        const uint32_t preset = extra < uint32_t(geometry_->GetPresetCount()) ? extra : 0;
        renderer->DrawInstancedMesh(geometry_, matrix, Matrix::ONE, GetStaticBoundingBox(), colour, preset, 0, nullptr,
                                    0);
    }
    return 1;
}

int MeshTemplate::DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!geometry_)
        return 0;
    const Vector colour = (flags & 2) ? Vector(1, 1, 1, 1) : GetWireframeColor().ToVector();
    if (renderer)
        renderer->DrawMeshWireframe(geometry_, matrix, colour, nullptr, 0);
    return 1;
}

bool MeshTemplate::LoadBinaryTemplate()
{
    if (!EntityTemplate::LoadBinaryTemplate())
        return false;
    LoadAnimations(0);
    return true;
}

bool MeshTemplate::LoadClassData(FileReader& reader, uint32_t version)
{
    ReleaseGeometry();
    delete hierarchy_;
    hierarchy_ = nullptr;
    uint8_t present = 0;
    if (!reader.ReadValue(present))
        return false;
    if (present) {
        geometry_ = new MeshRenderData();
        if (!geometry_->ReadGeometry(reader, version, true)) {
            ReleaseGeometry();
            return false;
        }
    }
    if (!reader.ReadValue(present))
        return false;
    if (present) {
        hierarchy_ = new MeshHierarchy();
        if (!hierarchy_->Read(reader, version)) {
            delete hierarchy_;
            hierarchy_ = nullptr;
            return false;
        }
        if (geometry_)
            geometry_->SetBoneCount(hierarchy_->GetBoneCount());
    }
    return reader.ReadValue(keptWords_);
}

bool MeshTemplate::SaveClassData(FileWriter& writer) const
{
    bool ok = writer.WriteValue(uint8_t(geometry_ ? 1 : 0));
    if (geometry_)
        ok = ok && geometry_->WriteGeometry(writer);
    ok = ok && writer.WriteValue(uint8_t(hierarchy_ ? 1 : 0));
    if (hierarchy_)
        ok = ok && hierarchy_->Write(writer);
    return ok && writer.WriteValue(keptWords_);
}

void MeshTemplate::ListBoneNames(DynArray<const char*>& list) const
{
    list.Clear();
    if (hierarchy_)
        hierarchy_->ListSubobjectNames(list);
}

void MeshTemplate::OnPropertyChanged(const char* propertyName)
{
    EntityTemplate::OnPropertyChanged(propertyName);
    // The node tree comes from the binary data; the free text describing it
    // is not interpreted, so editing it changes no node. The entities still
    // rebuild their controllers, as after any change of the animation setup.
    if (hierarchy_ && propertyName && strcasecmp(propertyName, "Animation tree definition") == 0)
        MeshEntity::RefreshEntitiesOf(this);
    RecomputeCollisionBox();
}

void MeshTemplate::OnAfterDeserialize(uint32_t flags)
{
    EntityTemplate::OnAfterDeserialize(flags);
    RecomputeCollisionBox();
}

void MeshTemplate::RecomputeCollisionBox()
{
    effectiveCollisionBox_.Min = collisionBox_.Min * collisionScale_ + collisionOffset_;
    effectiveCollisionBox_.Max = collisionBox_.Max * collisionScale_ + collisionOffset_;
}

void MeshTemplate::SetCollisionBox(const BoundingBox4& box, const Vector& scale, const Vector& offset)
{
    collisionBox_ = box;
    collisionScale_ = scale;
    collisionOffset_ = offset;
    RecomputeCollisionBox();
}

void MeshTemplate::SetCollisionTypes(uint32_t player, uint32_t rough, uint32_t exact)
{
    playerCollisionType_ = player;
    roughLOSCollisionType_ = rough;
    exactLOSCollisionType_ = exact;
}

// --- animations --------------------------------------------------------------------------------------------

int MeshTemplate::FindAnimation(const char* name) const
{
    if (!name) {
        return !animations_.IsEmpty() && animations_[0].GetName().IsEmpty() ? 0 : -1;
    }
    int low = 0;
    int high = animations_.Count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = strcasecmp(animations_[middle].GetName().c_str(), name);
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

void MeshTemplate::SetAnimations(const DynArray<MeshTemplateAnimationDefinition>& animations)
{
    animations_ = animations;
}

void MeshTemplate::ReleaseAnimationResources()
{
    for (AnimationResource* resource : animationResources_)
        if (resource)
            resource->Release();
    animationResources_.Release();
}

void MeshTemplate::LoadAnimations(uint32_t flags)
{
    ReleaseAnimationResources();
    animationResources_.Reserve(animations_.Count());
    for (const MeshTemplateAnimationDefinition& definition : animations_) {
        AnimationResource* resource = nullptr;
        if (gResourceManager.IsStarted() && !definition.GetFileName().IsEmpty()) {
            resource = static_cast<AnimationResource*>(
                gResourceManager.GetResource(RESOURCE_ANIMATION, definition.GetFileName().c_str(), 0, true, 0));
            if (resource)
                resource->Load(int(flags));
        }
        animationResources_.Add(resource);
    }
}

AnimationResource* MeshTemplate::GetAnimationResource(int index) const
{
    if (index < 0 || index >= animationResources_.Count())
        return nullptr;
    AnimationResource* resource = animationResources_[index];
    // A record the resource manager does not hold was made in memory, whole.
    return resource && (resource->IsLoaded() || !resource->GetContainer()) ? resource : nullptr;
}

void MeshTemplate::SetAnimationResourcesForTools(std::initializer_list<AnimationResource*> resources)
{
    ReleaseAnimationResources();
    for (AnimationResource* resource : resources) {
        if (resource)
            resource->AddRef();
        animationResources_.Add(resource);
    }
}

// --- geometry -------------------------------------------------------------------------------------------------

void MeshTemplate::SetGeometry(MeshRenderData* geometry)
{
    ReleaseGeometry();
    geometry_ = geometry;
    if (geometry_ && hierarchy_)
        geometry_->SetBoneCount(hierarchy_->GetBoneCount());
}

void MeshTemplate::SetHierarchy(MeshHierarchy* hierarchy)
{
    delete hierarchy_;
    hierarchy_ = hierarchy;
    if (geometry_ && hierarchy_)
        geometry_->SetBoneCount(hierarchy_->GetBoneCount());
}

int MeshTemplate::FindShaderPreset(const char* name) const
{
    return geometry_ ? geometry_->FindPreset(name) : -1;
}

int MeshTemplate::FindShaderPresetById(const NameString& name) const
{
    return geometry_ ? geometry_->FindPresetById(name) : -1;
}

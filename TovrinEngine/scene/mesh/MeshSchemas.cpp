// The mesh template's and entity's data apart from their behaviour: a
// program that only reads and writes mesh templates and scenes (the content
// tools) links no mesh drawing, render object or animation controller
// through them.

#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"

#include "core/animation/AnimationResource.h"
#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/resources/ResourceManager.h"
#include "render/mesh/MeshGeometry.h"
#include "scene/EntityRenderingContext.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/WalkMap.h"
#include "scene/mesh/MeshHierarchy.h"

#include <strings.h>

namespace {

const char* const kCollisionTypeNames[] = {"None", "Box", "Face", nullptr};

NameString& DefaultPresetName()
{
    static NameString name("Default");
    return name;
}

// The walk map takes a mesh obstacle's box from its template's collision
// settings; a mesh without a template marks nothing; any other obstacle keeps
// its own local box.
bool MeshCollisionBox(const Entity* entity, BoundingBox4& box)
{
    const auto* mesh = dynamic_cast<const MeshEntitySchema*>(entity);
    if (!mesh)
        return true;
    const MeshTemplateSchema* meshTemplate = mesh->GetMeshTemplateSchema();
    if (!meshTemplate)
        return false;
    box = meshTemplate->GetEffectiveCollisionBox();
    return true;
}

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

TOVRIN_CLASS_DESCRIPTOR(MeshTemplateSchema, "MeshTemplate", EntityTemplate)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Imported from file", &MeshTemplateSchema::importedFrom_,
                                                 PROPERTYFLAG_RANDOM_ID));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Optimizable mesh", &MeshTemplateSchema::optimizableMesh_));
    d->AddProperty(MakeGroup("Physics"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Player collision type",
                                                       &MeshTemplateSchema::playerCollisionType_, kCollisionTypeNames));
    d->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Dynamic player collision", &MeshTemplateSchema::dynamicPlayerCollision_));
    d->AddProperty(MakeProperty<PROPERTY_BOUNDINGBOX>("Collision bounding box", &MeshTemplateSchema::collisionBox_,
                                                      PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Collision box scale", &MeshTemplateSchema::collisionScale_,
                                                 PROPERTYFLAG_LAYOUT));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Collision box offset", &MeshTemplateSchema::collisionOffset_,
                                                 PROPERTYFLAG_LAYOUT));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>(
        "Rough LOS collision type", &MeshTemplateSchema::roughLOSCollisionType_, kCollisionTypeNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>(
        "Exact LOS collision type", &MeshTemplateSchema::exactLOSCollisionType_, kCollisionTypeNames));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("LOS mask", &MeshTemplateSchema::losMask_, 0x200));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Expands walkable area", &MeshTemplateSchema::expandsWalkableArea_));
    d->AddProperty(MakeGroup("Animation"));
    d->AddProperty(MakeProperty<PROPERTY_STRING>(
        "Animation tree definition", &MeshTemplateSchema::animationTreeDefinition_, PROPERTYFLAG_FREE_TEXT));
    d->AddProperty(MakeEmbeddedArrayProperty("Animations", &MeshTemplateSchema::animations_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("XSI animation scale", &MeshTemplateSchema::animationScale_,
                                                PROPERTYFLAG_ENGINE_MAINTAINED));
    EntityTypeHierarchy::SetEntry(ENTITY_MESH, ENTITY_NULL, "MeshTemplate");
}

MeshTemplateSchema::MeshTemplateSchema()
{
    SetType(ENTITY_MESH);
}

MeshTemplateSchema::~MeshTemplateSchema()
{
    ReleaseGeometry();
    delete hierarchy_;
    hierarchy_ = nullptr;
    ReleaseAnimationResources();
}

void MeshTemplateSchema::ReleaseGeometry()
{
    if (!geometry_)
        return;
    geometry_->Discard();
    geometry_ = nullptr;
}

MeshGeometry* MeshTemplateSchema::CreateGeometry() const
{
    return new MeshGeometry();
}

bool MeshTemplateSchema::LoadBinaryTemplate()
{
    if (!EntityTemplate::LoadBinaryTemplate())
        return false;
    LoadAnimations(0);
    return true;
}

bool MeshTemplateSchema::LoadClassData(FileReader& reader, uint32_t version)
{
    ReleaseGeometry();
    delete hierarchy_;
    hierarchy_ = nullptr;
    uint8_t present = 0;
    if (!reader.ReadValue(present))
        return false;
    if (present) {
        geometry_ = CreateGeometry();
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

bool MeshTemplateSchema::SaveClassData(FileWriter& writer) const
{
    bool ok = writer.WriteValue(uint8_t(geometry_ ? 1 : 0));
    if (geometry_)
        ok = ok && geometry_->WriteGeometry(writer);
    ok = ok && writer.WriteValue(uint8_t(hierarchy_ ? 1 : 0));
    if (hierarchy_)
        ok = ok && hierarchy_->Write(writer);
    return ok && writer.WriteValue(keptWords_);
}

void MeshTemplateSchema::ListBoneNames(DynArray<const char*>& list) const
{
    list.Clear();
    if (hierarchy_)
        hierarchy_->ListSubobjectNames(list);
}

Entity* MeshTemplateSchema::CreateEntityInstance()
{
    return CreateRegisteredEntity(GetEntityClassName());
}

void MeshTemplateSchema::OnPropertyChanged(const char* propertyName)
{
    EntityTemplate::OnPropertyChanged(propertyName);
    RecomputeCollisionBox();
}

void MeshTemplateSchema::OnAfterDeserialize(uint32_t flags)
{
    EntityTemplate::OnAfterDeserialize(flags);
    RecomputeCollisionBox();
}

void MeshTemplateSchema::RecomputeCollisionBox()
{
    effectiveCollisionBox_.Min = collisionBox_.Min * collisionScale_ + collisionOffset_;
    effectiveCollisionBox_.Max = collisionBox_.Max * collisionScale_ + collisionOffset_;
}

void MeshTemplateSchema::SetCollisionBox(const BoundingBox4& box, const Vector& scale, const Vector& offset)
{
    collisionBox_ = box;
    collisionScale_ = scale;
    collisionOffset_ = offset;
    RecomputeCollisionBox();
}

void MeshTemplateSchema::SetCollisionTypes(uint32_t player, uint32_t rough, uint32_t exact)
{
    playerCollisionType_ = player;
    roughLOSCollisionType_ = rough;
    exactLOSCollisionType_ = exact;
}

// --- animations --------------------------------------------------------------------------------------------

int MeshTemplateSchema::FindAnimation(const char* name) const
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

void MeshTemplateSchema::SetAnimations(const DynArray<MeshTemplateAnimationDefinition>& animations)
{
    animations_ = animations;
}

void MeshTemplateSchema::ReleaseAnimationResources()
{
    for (AnimationResource* resource : animationResources_)
        if (resource)
            resource->Release();
    animationResources_.Release();
}

void MeshTemplateSchema::LoadAnimations(uint32_t flags)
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

AnimationResource* MeshTemplateSchema::GetAnimationResource(int index) const
{
    if (index < 0 || index >= animationResources_.Count())
        return nullptr;
    AnimationResource* resource = animationResources_[index];
    // A record the resource manager does not hold was made in memory, whole.
    return resource && (resource->IsLoaded() || !resource->GetContainer()) ? resource : nullptr;
}

void MeshTemplateSchema::SetAnimationResourcesForTools(std::initializer_list<AnimationResource*> resources)
{
    ReleaseAnimationResources();
    for (AnimationResource* resource : resources) {
        if (resource)
            resource->AddRef();
        animationResources_.Add(resource);
    }
}

// --- geometry -------------------------------------------------------------------------------------------------

void MeshTemplateSchema::SetGeometry(MeshGeometry* geometry)
{
    ReleaseGeometry();
    geometry_ = geometry;
    if (geometry_ && hierarchy_)
        geometry_->SetBoneCount(hierarchy_->GetBoneCount());
}

void MeshTemplateSchema::SetHierarchy(MeshHierarchy* hierarchy)
{
    delete hierarchy_;
    hierarchy_ = hierarchy;
    if (geometry_ && hierarchy_)
        geometry_->SetBoneCount(hierarchy_->GetBoneCount());
}

int MeshTemplateSchema::FindShaderPreset(const char* name) const
{
    return geometry_ ? geometry_->FindPreset(name) : -1;
}

int MeshTemplateSchema::FindShaderPresetById(const NameString& name) const
{
    return geometry_ ? geometry_->FindPresetById(name) : -1;
}

// --- MeshEntitySchema -----------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(MeshEntitySchema, "MeshEntity", Entity)
{
    using C = MeshEntitySchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(
        MakeAccessorProperty<PROPERTY_NAMESTRING>("Shader preset", &C::GetShaderPresetText, &C::SetShaderPresetText));
    d->AddProperty(MakeAccessorProperty<PROPERTY_COLOR, HDRColor>("Local color", &C::GetLocalColor,
                                                                  &C::SetLocalColorValue, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Optimizable", &C::optimizable_));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("LightmapUVMulAdd", &C::lightmapUVMulAdd_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("LightmapID", &C::lightmapId_));
    WalkMap::SetCollisionBoxSource(&MeshCollisionBox);
}

const MeshTemplateSchema* MeshEntitySchema::GetMeshTemplateSchema() const
{
    return dynamic_cast<const MeshTemplateSchema*>(GetTemplate());
}

void MeshEntitySchema::SelectPreset(int index)
{
    currentPreset_ = uint8_t(index);
}

void MeshEntitySchema::SelectPresetWithFallback(int found)
{
    const MeshTemplateSchema* meshTemplate = GetMeshTemplateSchema();
    if (found < 0 && meshTemplate)
        found = meshTemplate->FindShaderPresetById(DefaultPresetName());
    SelectPreset(found < 0 ? 0 : found);
}

void MeshEntitySchema::SetShaderPreset(const NameString& name)
{
    shaderPreset_ = name;
    const MeshTemplateSchema* meshTemplate = GetMeshTemplateSchema();
    SelectPresetWithFallback(meshTemplate ? meshTemplate->FindShaderPresetById(name) : -1);
}

void MeshEntitySchema::SetShaderPresetText(const char* name)
{
    SetShaderPreset(NameString(name));
}

void MeshEntitySchema::TemporarySetShaderPresetById(const NameString& name, bool keepCustom)
{
    if (keepCustom && customPreset_ != 255) {
        SelectPreset(customPreset_);
        return;
    }
    const MeshTemplateSchema* meshTemplate = GetMeshTemplateSchema();
    SelectPresetWithFallback(meshTemplate ? meshTemplate->FindShaderPresetById(name) : -1);
}

void MeshEntitySchema::SetDefaultPresetName(const char* name)
{
    DefaultPresetName() = name;
}

const NameString& MeshEntitySchema::GetDefaultPresetName()
{
    return DefaultPresetName();
}

void MeshEntitySchema::SetLocalColorValue(const HDRColor& colour)
{
    if (colour == localColor_)
        return;
    localColor_ = colour;
    if (EntityRenderingContext* context = GetRenderingContext())
        context->PostLocalColor(colour.ToVector());
}

/*
 * Registers the scene root's properties and passes its floor height on to the world. A property
 * edit and a finished load both end in ApplyWorldFloor, which gives the height to the entity
 * manager and then to the renderer if one is running. Install must run before the manager builds
 * its root, since GetRoot returns null for a root of another class.
 */
#include "scene/SceneEntity.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "render/RendererPosts.h"
#include "scene/EntityManager.h"

namespace {

// Positions match SceneLightmapResolution, so a stored 1 reads as "1024"; the null entry ends the
// list.
const char* const kLightmapResolutionNames[] = {"2048", "1024", "512", nullptr};

Entity* MakeSceneRoot()
{
    return new SceneEntity;
}

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(SceneEntity, "SceneEntity", Entity)
{
    // Made by the entity manager, never by name.
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_GUID>("Active scene param box", &SceneEntity::activeSceneParamBox_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Requires common resources", &SceneEntity::requiresCommonResources_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Allow mesh optimization", &SceneEntity::allowMeshOptimization_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Universe bbox min y", &SceneEntity::universeMinY_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Scene tag", &SceneEntity::sceneTag_));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Lightmap resolution", &SceneEntity::lightmapResolution_,
                                                       kLightmapResolutionNames));
}

SceneEntity::SceneEntity()
{
    RaiseFlag(ENTITYFLAG_HIDDEN, false);
}

SceneEntity::~SceneEntity() = default;

void SceneEntity::Install()
{
    gEntityManager.SetRootFactory(&MakeSceneRoot);
}

SceneEntity* SceneEntity::GetRoot()
{
    return dynamic_cast<SceneEntity*>(gEntityManager.GetRootEntity());
}

void SceneEntity::OnPropertyChanged(const char* propertyName)
{
    Entity::OnPropertyChanged(propertyName);
    ApplyWorldFloor();
}

void SceneEntity::OnAfterDeserialize(uint32_t flags)
{
    Entity::OnAfterDeserialize(flags);
    ApplyWorldFloor();
}

void SceneEntity::ApplyWorldFloor()
{
    // A SceneEntity that is not the manager's root, or not yet, must leave the live world's floor
    // alone.
    if (gEntityManager.GetRootEntity() != this)
        return;
    gEntityManager.SetUniverseMinY(universeMinY_);
    if (RendererPosts* renderer = RendererPosts::GetRunningInstance())
        renderer->SetSectorGridFloor(universeMinY_);
}

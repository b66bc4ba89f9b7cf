/*
 * Bakes a parameter set into a render object and hands that object to the scene parameter
 * receiver. Loads and property changes go through RebuildRenderParameters, which replaces both
 * textures and the object; Activate then queues a blend to it, while ApplyRenderParameters sets it
 * directly. Both do nothing before the first rebuild.
 */
#include "scene/SceneParametersTemplate.h"

#include "core/config/ProjectConfig.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/resources/Resource.h"
#include "core/resources/ResourceManager.h"
#include "render/TovrinRenderer.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "scene/SceneParametersEntity.h"

namespace {

bool RendererRunning()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    return renderer && renderer->IsStarted();
}

Resource* RequestTexture(const NameString& name, bool wait)
{
    // An empty name gives null, which the template stores and ReleaseTextures skips.
    if (name.IsEmpty() || !gResourceManager.IsStarted())
        return nullptr;
    Resource* texture = gResourceManager.GetResource(RESOURCE_TEXTURE, name.Get());
    if (!texture)
        return nullptr;
    if (wait)
        texture->Load(RESOURCELOAD_WAIT);
    else
        texture->RequestLoad();
    return texture;
}

}  // namespace

SceneParametersTemplate::~SceneParametersTemplate()
{
    ReleaseRenderObject();
    ReleaseTextures();
}

Entity* SceneParametersTemplate::CreateEntityInstance()
{
    return new SceneParametersEntity;
}

void SceneParametersTemplate::OnPropertyChanged(const char* propertyName)
{
    // The rebuild comes first because ApplyRenderParameters below must hand over the object with
    // the new values.
    RebuildRenderParameters(true);
    EntityTemplate::OnPropertyChanged(propertyName);
    // The zero test keeps a template without a GUID from matching a project setting that is unset.
    if (GetGUID() == gProjectConfig.GetUISceneParamTemplate() && !GetGUID().IsZero()) {
        ApplyRenderParameters();
        gProjectConfig.OnPropertyChanged("UI scene param template");
    }
}

void SceneParametersTemplate::OnAfterDeserialize(uint32_t flags)
{
    EntityTemplate::OnAfterDeserialize(flags);
    RebuildRenderParameters((flags & SERIALIZEFLAG_NO_LOAD_SCOPE) == 0);
}

void SceneParametersTemplate::ReleaseTextures()
{
    for (Resource** texture : {&cloudTexture, &layerTexture}) {
        if (*texture)
            (*texture)->Release();
        *texture = nullptr;
    }
}

void SceneParametersTemplate::ReleaseRenderObject()
{
    SceneParametersRenderObject* object = renderObject_;
    // Cleared before the object is given up, so the member never points at a released one.
    renderObject_ = nullptr;
    if (!object)
        return;
    // Without a render thread nobody else can hold the object.
    if (RendererRunning())
        object->Release(false);
    else
        delete object;
}

void SceneParametersTemplate::RebuildRenderParameters(bool wait)
{
    ReleaseTextures();
    cloudTexture = RequestTexture(cloudTextureFileName, wait);
    layerTexture = RequestTexture(layerTextureFileName, wait);
    ReleaseRenderObject();
    auto* object = new SceneParametersRenderObject;
    // Copied only after the textures are requested, so the template already holds the new ones.
    object->CopyFromTemplate(*this, 0);
    object->MarkCreated();
    renderObject_ = object;
}

void SceneParametersTemplate::Activate(uint32_t flags, float blendSeconds)
{
    if (!renderObject_)
        return;
    // For example, -1 becomes attackTime, while 0 is kept.
    if (blendSeconds < 0.0f)
        blendSeconds = attackTime;
    GetSceneParameterReceiver().QueueUpdate(renderObject_, blendSeconds, flags);
}

void SceneParametersTemplate::ApplyRenderParameters()
{
    if (renderObject_)
        GetSceneParameterReceiver().SetSceneParameters(renderObject_);
}

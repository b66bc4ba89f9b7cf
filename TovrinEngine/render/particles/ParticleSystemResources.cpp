// A particle definition's shader halves and texture (ParticleSystem.h),
// apart from the definition's data: a program that only reads definitions
// (the content tools) links no shader manager or renderer through them.

#include "core/base/GameConsole.h"
#include "core/resources/ResourceManager.h"
#include "render/TovrinRenderer.h"
#include "render/particles/ParticleSystem.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"

#include <string>

namespace {

uint32_t PostedQualityLevel()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    return renderer ? renderer->GetSettings().gfxQualityLevel : 3;
}

}  // namespace

void ParticleSystem::PrepareResources(bool preheat)
{
    ReleaseResources();
    if (HasMeshTemplate()) {
        char text[40];
        GUID::ToString(meshTemplate, text, sizeof(text));
        gConsole.PrintErrorf(CHANNEL_DATA,
                             "ParticleSystem: mesh particles (mesh template %s) have no drawing path; the system is "
                             "refused and never spawns",
                             text);
        return;
    }
    if (!gShaderManager.IsLoaded() || !gResourceManager.IsStarted())
        return;
    const int loadMode = preheat ? RESOURCELOAD_NOW : RESOURCELOAD_WAIT;
    const std::string options = BuildOptionString(PostedQualityLevel());
    if (!gShaderManager.LoadShader("Particle", options.c_str(), vertexSource_, pixelSource_, loadMode, 1, 0)) {
        vertexSource_ = nullptr;
        pixelSource_ = nullptr;
    }
    if (!textureFileName.IsEmpty()) {
        texture_ = static_cast<TextureResource*>(
            gResourceManager.GetResource(RESOURCE_TEXTURE, textureFileName.c_str(), 0, true, 0));
        if (texture_)
            texture_->Load(loadMode);
    }
}

void ParticleSystem::ReloadAllResources()
{
    // The list is copied under its lock and prepared outside it: preparing
    // waits for the resource thread, which may be loading a particle
    // template (constructing a definition takes the lock) at that moment.
    // Definitions die on the application thread, the one running this, so
    // none goes away meanwhile.
    for (ParticleSystem* system : LiveDefinitions())
        system->PrepareResources(false);
}

/*
 * Turns the template's texture name into live resources: a texture and three variants of the
 * "Graph" shader. Loading and property changes both end in ReloadLook, which drops the old set
 * through ReleaseLook before fetching the new one. Rendering contexts read the result when
 * constructed, so a reload reaches only those created afterwards.
 */
#include "scene/roads/GraphTemplate.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/resources/ResourceManager.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/roads/GraphEntity.h"
#include "scene/roads/GraphRenderingContext.h"
#include "scene/roads/RoadTemplateColor.h"

GraphTemplate::~GraphTemplate()
{
    ReleaseLook();
}

bool GraphTemplate::LoadBinaryTemplate()
{
    if (!EntityTemplate::LoadBinaryTemplate())
        return false;
    ReloadLook(RESOURCELOAD_NOW);
    return true;
}

void GraphTemplate::OnPropertyChanged(const char* propertyName)
{
    // Any property triggers the reload, whichever name was passed.
    ReloadLook(RESOURCELOAD_WAIT);
    EntityTemplate::OnPropertyChanged(propertyName);
}

void GraphTemplate::ReleaseLook()
{
    // Iterating by reference clears the members themselves, so a repeated call does not release
    // the same resource twice.
    for (LinkedShaderProgram*& program : programs_) {
        gShaderManager.ReleaseProgram(program);
        program = nullptr;
    }
    if (textureResource_)
        textureResource_->Release();
    textureResource_ = nullptr;
    for (ShaderSource*& source : sources_) {
        if (source)
            source->Release();
        source = nullptr;
    }
}

void GraphTemplate::ReloadLook(int loadMode)
{
    ReleaseLook();
    // Comes after the release, so without running managers the template is left with no look at
    // all.
    if (!gShaderManager.IsLoaded() || !gResourceManager.IsStarted())
        return;
    const bool textured = !texture_.IsEmpty();
    if (textured) {
        textureResource_ =
            static_cast<TextureResource*>(gResourceManager.GetResource(RESOURCE_TEXTURE, texture_.c_str(), 0, true, 0));
        if (textureResource_)
            textureResource_->Load(loadMode);
    }
    const char* const options[GRAPHPROGRAM_COUNT] = {
        textured ? "TEXTURE" : nullptr,
        textured ? "TEXTURE CATMULL_ROM" : "CATMULL_ROM",
        "ARROW",
    };
    for (int i = 0; i < GRAPHPROGRAM_COUNT; ++i) {
        // Program i owns sources 2i and 2i + 1; the curve program uses 2 and 3.
        ShaderSource*& vertex = sources_[2 * i];
        ShaderSource*& fragment = sources_[2 * i + 1];
        // A failed variant leaves its program null while the others still load.
        if (!gShaderManager.LoadShader("Graph", options[i], vertex, fragment, loadMode, 1, 0))
            continue;
        if (vertex && fragment)
            programs_[i] = gShaderManager.GetProgram(vertex->GetVertexShader(), fragment->GetFragmentShader(), false);
    }
}

LinkedShaderProgram* GraphTemplate::GetProgram(int which) const
{
    return which >= 0 && which < GRAPHPROGRAM_COUNT ? programs_[which] : nullptr;
}

Entity* GraphTemplate::CreateEntityInstance()
{
    return new GraphEntity;
}

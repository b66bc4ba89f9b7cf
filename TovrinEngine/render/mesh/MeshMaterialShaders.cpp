// The render side of mesh materials: their shader variants, programs and
// textures, and the counting of those resources when materials are copied
// or released (installed with the first resource a material gets). The
// material's data and record are MeshMaterial.cpp.

#include "render/mesh/MeshMaterial.h"

#include "render/TovrinRenderer.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"

#include "core/resources/ResourceManager.h"

#include <cstring>

namespace {

constexpr uint32_t kOptionBytes = 1024;

// Replaces the first occurrence of word by blanks.
void BlankFirst(char* text, const char* word)
{
    if (char* found = std::strstr(text, word))
        std::memset(found, ' ', std::strlen(word));
}

void Append(char* text, const char* suffix)
{
    const size_t used = std::strlen(text);
    const size_t room = kOptionBytes - 1 - used;
    std::strncat(text, suffix, room);
}

uint32_t CurrentQualityLevel()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    return renderer ? renderer->GetSettings().gfxQualityLevel : 3;
}

class RenderResourceCounting final : public MeshMaterialResourceCounting {
public:
    void AddReferences(MeshMaterial& material) const override { material.AddResourceReferences(); }
    void Release(MeshMaterial& material) const override { material.ReleaseResources(); }
};

const RenderResourceCounting kCounting;

}  // namespace

void MeshMaterial::LoadResources()
{
    LoadTextures();
    SelectShaders(0);
}

void MeshMaterial::LoadTextures()
{
    if (!gResourceManager.IsStarted())
        return;
    SetResourceCounting(&kCounting);
    for (MeshTextureSlot& slot : slots) {
        if (slot.texture || slot.name.IsEmpty())
            continue;
        const uint32_t resourceFlags = (slot.samplerFlags & 1) ? 0 : 20;
        Resource* record = gResourceManager.GetResource(RESOURCE_TEXTURE, slot.name.c_str(), 0, true, resourceFlags);
        slot.texture = static_cast<TextureResource*>(record);
        if (slot.texture)
            slot.texture->Load(RESOURCELOAD_NOW);
    }
}

void MeshMaterial::StripOptionsForQuality(char* text, uint32_t qualityLevel)
{
    if (qualityLevel < 2) {
        BlankFirst(text, "NORMAL_MAP_TEXTURE");
        BlankFirst(text, "SOFTNESS");
    }
    if (qualityLevel == 0) {
        BlankFirst(text, "ENV_MAP");
        BlankFirst(text, "DESATURATION");
    }
}

void MeshMaterial::SelectShaders(int loadMode)
{
    ReleaseShaders();
    if (!gShaderManager.IsLoaded() || family.IsEmpty())
        return;
    SetResourceCounting(&kCounting);
    char text[kOptionBytes] = {};
    std::strncpy(text, options.c_str(), kOptionBytes - 1);
    StripOptionsForQuality(text, CurrentQualityLevel());
    if (flags & MESHMATERIAL_TWO_SIDED)
        Append(text, " TWO_SIDED");
    const size_t base = std::strlen(text);
    ShaderSource* vertex = nullptr;
    ShaderSource* pixel = nullptr;
    if (!gShaderManager.LoadShader(family.c_str(), text, sources_[MESHSOURCE_SOLID_VERTEX],
                                   sources_[MESHSOURCE_SOLID_PIXEL], loadMode, 1, 0))
        return;

    Append(text, " INSTANCING");
    if (gShaderManager.LoadShader(family.c_str(), text, vertex, pixel, loadMode, 0, 0)) {
        sources_[MESHSOURCE_INSTANCED_VERTEX] = vertex;
        if (pixel)
            pixel->Release();
    }
    text[base] = 0;
    if (flags & MESHMATERIAL_DEFERRED) {
        Append(text, " DEFERRED");
        gShaderManager.LoadShader(family.c_str(), text, sources_[MESHSOURCE_DEFERRED_VERTEX],
                                  sources_[MESHSOURCE_DEFERRED_PIXEL], loadMode, 0, 0);
        Append(text, " INSTANCING");
        vertex = pixel = nullptr;
        if (gShaderManager.LoadShader(family.c_str(), text, vertex, pixel, loadMode, 0, 0)) {
            sources_[MESHSOURCE_DEFERRED_INSTANCED_VERTEX] = vertex;
            if (pixel)
                pixel->Release();
        }
    } else if (flags & MESHMATERIAL_REFRACTION) {
        Append(text, " REFRACTION");
        vertex = pixel = nullptr;
        if (gShaderManager.LoadShader(family.c_str(), text, vertex, pixel, loadMode, 0, 0)) {
            sources_[MESHSOURCE_REFRACTION_PIXEL] = pixel;
            if (vertex)
                vertex->Release();
        }
    }
    for (int i = MESHSOURCE_DEFERRED_VERTEX; i < MESHSOURCE_COUNT; ++i)
        if (sources_[i])
            sources_[i]->Load(loadMode);
    ShaderSource* solidVertex = sources_[MESHSOURCE_SOLID_VERTEX];
    ShaderSource* solidPixel = sources_[MESHSOURCE_SOLID_PIXEL];
    if (solidVertex && solidPixel)
        program_ = gShaderManager.GetProgram(solidVertex->GetVertexShader(), solidPixel->GetFragmentShader(), false);
}

void MeshMaterial::ReleaseShaders()
{
    if (program_) {
        gShaderManager.ReleaseProgram(program_);
        program_ = nullptr;
    }
    for (ShaderSource*& source : sources_) {
        if (source)
            source->Release();
        source = nullptr;
    }
}

void MeshMaterial::ReleaseResources()
{
    ReleaseShaders();
    for (MeshTextureSlot& slot : slots) {
        if (slot.texture)
            slot.texture->Release();
        slot.texture = nullptr;
    }
}

void MeshMaterial::SetResourceFlags(uint32_t resourceFlags)
{
    for (ShaderSource* source : sources_)
        if (source)
            gResourceManager.SetResourceFlags(source, resourceFlags);
    for (const MeshTextureSlot& slot : slots)
        if (slot.texture)
            gResourceManager.SetResourceFlags(slot.texture, resourceFlags);
}

void MeshMaterial::AddResourceReferences()
{
    for (MeshTextureSlot& slot : slots)
        if (slot.texture)
            slot.texture->AddRef();
    for (ShaderSource* source : sources_)
        if (source)
            source->AddRef();
    if (program_)
        gShaderManager.AddProgramRef(program_);
}

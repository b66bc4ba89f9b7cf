#pragma once
// Start-up and shut-down of what the renderer draws with: shader families
// and programs, textures and fonts. The engine calls these in its fixed
// order; nothing here starts a thread.
//
//   RegisterRenderResourceKinds();    before gResourceManager.Start
//   ... renderer and resource manager threads start ...
//   LoadShaderDefinitions();          required: start-up stops on false
//   LoadFontConfiguration();          with the string manager ("Fonts.Config")
//   ...
//   ReleaseShaderDefinitions();       shut-down, before the resource manager
//                                     and the renderer stop
//
// The renderer reaches fonts through their feature (fonts/FontFeature.h).

#include "render/shaders/RenderAssetService.h"

// The resource containers of textures (0), shader sources (1) and fonts (2).
void RegisterRenderResourceKinds();

// ShaderManager::Initialize(1): reads "Common/Shaders/Shaders.DefBin" and
// creates the built-in programs. False when the file is missing or broken.
bool LoadShaderDefinitions();
// ShaderManager::Close.
void ReleaseShaderDefinitions();

// UIFontTable::Load: reads "Common/Fonts.Config"; a missing file leaves the
// table empty. True when the file was read.
bool LoadFontConfiguration();

// The engine's RenderAssetService on the functions above: shader definitions
// and the font configuration. The post-process chain and the scene lightmaps
// are not built yet: there is nothing to create or release for them.
class RenderAssets : public RenderAssetService {
public:
    bool LoadShaderDefinitions() override { return ::LoadShaderDefinitions(); }
    void ReleaseShaderDefinitions() override { ::ReleaseShaderDefinitions(); }
    void CreatePostProcessAndLightmaps() override {}
    void ReleasePostProcessAndLightmaps() override {}
    void LoadFontConfig() override { LoadFontConfiguration(); }
    void ReleaseFonts() override {}
};

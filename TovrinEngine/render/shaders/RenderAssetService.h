#pragma once
// RenderAssetService: the renderer's data as engine start-up loads it and
// shut-down releases it - shader definitions, the post-process chain, the
// scene lightmaps and the font configuration. The render module's
// implementation is RenderAssets (render/shaders/RenderAssets.h); the engine
// starts with an inert stand-in that loads nothing (Engine/composition/EngineSubsystems.h).
// Application thread only.

#include <cstdint>

class RenderAssetService {
public:
    virtual ~RenderAssetService() = default;
    // "Common/Shaders/Shaders.DefBin"; false stops engine start-up.
    virtual bool LoadShaderDefinitions() = 0;
    virtual void ReleaseShaderDefinitions() = 0;
    virtual void CreatePostProcessAndLightmaps() = 0;
    virtual void ReleasePostProcessAndLightmaps() = 0;
    // The lightmap pages of that name for the scene just loaded; the pages read.
    virtual uint32_t LoadSceneLightmaps(const char* /*name*/) { return 0; }
    // "Fonts.Config".
    virtual void LoadFontConfig() = 0;
    virtual void ReleaseFonts() = 0;
};

#pragma once
// EffectAssets: the engine's RenderAssetService with the scene environment
// and the screen effects. On top of what RenderAssets loads (shader
// definitions, fonts) it starts the scene environment (gSceneLightmaps) and
// loads the post-process chain's programs (gPostprocess) at engine start-up,
// after the shader definitions, and stops both at shut-down (the engine
// flushes and waits afterwards).
//
// Application thread only.

#include "render/shaders/RenderAssets.h"

class EffectAssets : public RenderAssets {
public:
    void CreatePostProcessAndLightmaps() override;
    void ReleasePostProcessAndLightmaps() override;
    uint32_t LoadSceneLightmaps(const char* name) override;
};

#include "render/effects/EffectAssets.h"

#include "render/effects/Postprocess.h"
#include "render/scene/SceneLightmaps.h"

void EffectAssets::CreatePostProcessAndLightmaps()
{
    gSceneLightmaps.Start();
    gPostprocess.Initialize();
}

uint32_t EffectAssets::LoadSceneLightmaps(const char* name)
{
    return gSceneLightmaps.IsStarted() ? gSceneLightmaps.LoadLightmaps(name) : 0;
}

void EffectAssets::ReleasePostProcessAndLightmaps()
{
    gPostprocess.Close();
    gSceneLightmaps.Stop();
}

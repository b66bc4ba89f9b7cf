#include "render/effects/EffectAssets.h"

#include "render/scene/SceneLightmaps.h"

void EffectAssets::CreatePostProcessAndLightmaps()
{
    gSceneLightmaps.Start();
}

void EffectAssets::ReleasePostProcessAndLightmaps()
{
    gSceneLightmaps.Stop();
}

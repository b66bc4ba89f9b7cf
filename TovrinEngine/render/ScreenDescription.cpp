/*
 * Gathers the renderer and project settings into one plain RendererSettings, then resolves that
 * and a requested size into a ScreenDescription. The stored width and height belong to the caller
 * and carry the last full request from one call to the next. The quality level gates the shadow,
 * refraction and scene colour fields, so a setting that is switched on can still come out as 0.
 */
#include "render/ScreenDescription.h"

#include "core/config/ProjectConfig.h"
#include "core/config/RendererConfigContainer.h"

RendererSettings MakeRendererSettings(const RendererConfigContainer& renderer, const ProjectConfig& project,
                                      bool platform)
{
    RendererSettings settings;
    settings.msaaMode = renderer.GetMSAAMode();
    settings.gfxQualityLevel = renderer.GetQualityLevel();
    settings.semiResolutionScreenScale = renderer.GetSemiResolutionScreenScale();
    settings.brightness = renderer.GetBrightness();
    settings.screenScaleX = renderer.GetScreenScaleX();
    settings.screenScaleY = renderer.GetScreenScaleY();
    settings.gpuSync = renderer.IsGPUSyncEnabled();
    settings.vsync = renderer.IsVSyncEnabled();
    settings.enableShadowMap = renderer.IsShadowMapEnabled();
    settings.enableShadowMapFiltering = renderer.IsShadowMapFilteringEnabled();
    settings.shadowMapSize = renderer.GetShadowMapSize();
    settings.enableFullScreenEffects = renderer.AreFullScreenEffectsEnabled();
    settings.enableRefraction = renderer.IsRefractionEnabled();
    settings.enableOutlines = renderer.AreOutlinesEnabled();
    settings.platform = platform ? 1 : 0;
    settings.filterKernelSize = project.GetFilterKernelSize();
    settings.depthBias = project.GetDepthBias();
    settings.slopeDepthBias = project.GetSlopeDepthBias();
    settings.effectSoftnessDistance = project.GetEffectSoftnessDistance();
    settings.fakeShadows = project.UsesFakeShadows();
    settings.outlines = project.UsesOutlines();
    settings.postUpscaleDepthStencil = project.UsesPostUpscaleDepthStencil();
    return settings;
}

void ComputeScreenDescription(const RendererSettings& settings, uint32_t width, uint32_t height, bool semiResolution,
                              uint8_t flag, uint32_t& storedWidth, uint32_t& storedHeight, ScreenDescription& out)
{
    // Both sides must be nonzero: a request of 1280 x 0 keeps the old stored size, though
    // requestedWidth still reports 1280.
    if (width != 0 && height != 0) {
        storedWidth = width;
        storedHeight = height;
    }
    const uint32_t quality = settings.gfxQualityLevel;
    const float scale = semiResolution ? settings.semiResolutionScreenScale : 1.0f;

    // The reset matters for fields set conditionally: at quality 0 the shadow block below is
    // skipped and shadowMapSize stays 0.
    out = ScreenDescription();
    out.requestedWidth = width;
    out.requestedHeight = height;
    // Scales the stored size, not the requested one, so a 0 x 0 request still yields the last
    // size. The cast drops the fraction: 1366 at scale 0.75 is 1024.5 and becomes 1024.
    out.renderWidth = uint32_t(float(storedWidth) * scale);
    out.renderHeight = uint32_t(float(storedHeight) * scale);
    out.msaaMode = settings.msaaMode;
    out.qualityLevel = quality;
    if (quality != 0) {
        uint32_t size = settings.shadowMapSize;
        size = size < 16 ? 16 : (size > 4096 ? 4096 : size);
        // Halving follows the clamp, so quality 1 can go below 16: a setting of 10 is raised to
        // 16, then halved to 8.
        out.shadowMapSize = quality == 1 ? size / 2 : size;
    }
    // The size above is filled in even with shadow maps switched off, so this flag, not a nonzero
    // size, tells whether they are on.
    out.shadowMapOn = quality != 0 && settings.enableShadowMap;
    out.gpuSync = settings.gpuSync;
    out.filterKernelSize = settings.filterKernelSize;
    out.depthBias = settings.depthBias;
    out.slopeDepthBias = settings.slopeDepthBias;
    out.shadowFiltering = settings.enableShadowMap && settings.enableShadowMapFiltering && quality > 2;
    out.refraction = settings.enableRefraction && quality > 1;
    out.enableOutlines = settings.enableOutlines;
    out.vsync = semiResolution ? settings.vsync : 0;
    out.callerFlag = flag;
    out.platform = settings.platform;
    out.scale = scale;
    // The project's outline switch travels beside the user's enableOutlines; the two are not
    // combined here.
    out.projectOutlines = settings.outlines;
    out.projectFakeShadows = settings.fakeShadows;
    // At quality 2 this and refraction can be on while shadow filtering, which needs at least 3,
    // stays off.
    out.sceneColorTexture = settings.enableFullScreenEffects && quality > 1;
    out.postUpscaleDepthStencil = settings.postUpscaleDepthStencil;
    out.effectSoftnessDistance = settings.effectSoftnessDistance;
}

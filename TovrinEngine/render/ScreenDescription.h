#pragma once
// The screen description: what the render thread needs to know about the
// screen and the quality settings, computed on the application thread from
// the user's renderer settings and the project settings and carried to the
// render thread by RENDERTASK_CHANGE_SCREEN_RESOLUTION.
//
//   offset  type   field
//   0       u32    requested width (0: keep the stored size)
//   4       u32    requested height
//   8       u32    render width = stored width x scale, truncated
//   12      u32    render height = stored height x scale, truncated
//   16      u32    "MSAA Mode"
//   20      u32    "GFX quality level" (0 "Ultra low" ... 4 "Very high")
//   24      u32    shadow map size: 0 at quality 0, else "Shadow map size"
//                  clamped to 16..4096, halved at quality 1
//   28      u8     shadow map on: quality != 0 and "Enable shadow map"
//   29      u8     "GPU Sync"
//   30      2      padding (0)
//   32      f32    project "Filter kernel size"
//   36      f32    project "Depth bias"
//   40      f32    project "Slope depth bias"
//   44      u8     shadow filtering: "Enable shadow map", "Enable shadow map
//                  filtering" and quality > 2
//   45      u8     refraction: "Enable refraction" and quality > 1
//   46      u8     "Enable outlines"
//   47      u8     "VSync" when semi-resolution scaling is requested, else 0
//   48      u8     the caller's flag
//   49      u8     the platform answer of the engine configuration
//   50      2      padding (0)
//   52      f32    scale: "Semi resolution screen scale" when semi-resolution
//                  scaling is requested, else 1.0
//   56      u8     project "Outlines"
//   57      u8     project "Fake shadows"
//   58      u8     scene colour texture: "Enable full screen effects" and
//                  quality > 1 (the scene is drawn into a texture of its own
//                  for glow and colour grading; 0 in stored descriptions)
//   59      u8     project "Post upscale depth/stencil"
//   60      f32    project "Effect softness distance"

#include <cstddef>
#include <cstdint>

// The settings the description is computed from: the renderer settings
// record of the engine configuration and the project settings. The engine
// fills it from its configuration objects; the defaults are theirs.
struct RendererSettings {
    // renderer settings record
    uint32_t msaaMode = 0;
    uint32_t gfxQualityLevel = 3;
    float semiResolutionScreenScale = 1.0f;
    float brightness = 0.5f;
    float screenScaleX = 1.0f;
    float screenScaleY = 1.0f;
    bool gpuSync = true;
    bool vsync = true;
    bool enableShadowMap = true;
    bool enableShadowMapFiltering = true;
    uint32_t shadowMapSize = 2048;
    bool enableFullScreenEffects = true;
    bool enableRefraction = true;
    bool enableOutlines = true;
    uint8_t platform = 1;
    // project settings
    float filterKernelSize = 3.0f;
    float depthBias = 0.01f;
    float slopeDepthBias = 0.02f;
    float effectSoftnessDistance = 2.5f;
    bool fakeShadows = true;
    bool outlines = true;
    bool postUpscaleDepthStencil = false;
};

struct ScreenDescription {
    uint32_t requestedWidth = 0;
    uint32_t requestedHeight = 0;
    uint32_t renderWidth = 0;
    uint32_t renderHeight = 0;
    uint32_t msaaMode = 0;
    uint32_t qualityLevel = 0;
    uint32_t shadowMapSize = 0;
    uint8_t shadowMapOn = 0;
    uint8_t gpuSync = 0;
    uint8_t padding30[2] = {};
    float filterKernelSize = 0.0f;
    float depthBias = 0.0f;
    float slopeDepthBias = 0.0f;
    uint8_t shadowFiltering = 0;
    uint8_t refraction = 0;
    uint8_t enableOutlines = 0;
    uint8_t vsync = 0;
    uint8_t callerFlag = 0;
    uint8_t platform = 0;
    uint8_t padding50[2] = {};
    float scale = 1.0f;
    uint8_t projectOutlines = 0;
    uint8_t projectFakeShadows = 0;
    uint8_t sceneColorTexture = 0;
    uint8_t postUpscaleDepthStencil = 0;
    float effectSoftnessDistance = 0.0f;
};
static_assert(sizeof(ScreenDescription) == 64, "the screen description is 64 bytes");
static_assert(offsetof(ScreenDescription, shadowMapOn) == 28);
static_assert(offsetof(ScreenDescription, filterKernelSize) == 32);
static_assert(offsetof(ScreenDescription, shadowFiltering) == 44);
static_assert(offsetof(ScreenDescription, callerFlag) == 48);
static_assert(offsetof(ScreenDescription, scale) == 52);
static_assert(offsetof(ScreenDescription, projectOutlines) == 56);
static_assert(offsetof(ScreenDescription, effectSoftnessDistance) == 60);

class RendererConfigContainer;
class ProjectConfig;

// The settings as the engine's configuration holds them: the renderer
// settings record, the project settings and the platform query.
RendererSettings MakeRendererSettings(const RendererConfigContainer& renderer, const ProjectConfig& project,
                                      bool platform);

// Application thread. storedWidth/storedHeight are replaced when both
// requested values are nonzero, then the description is computed from them.
void ComputeScreenDescription(const RendererSettings& settings, uint32_t width, uint32_t height, bool semiResolution,
                              uint8_t flag, uint32_t& storedWidth, uint32_t& storedHeight, ScreenDescription& out);

#pragma once
// SceneParametersRenderObject: a scene parameter set in the form the render
// thread uses - colours as vectors, angles as direction vectors and
// projection matrices, curves sampled into fixed tables - so that passes and
// shaders only index tables and never read the template.
//
// The application side fills one (CopyFromTemplate, SetDefaults or Blend),
// marks it created and hands it to the scene environment; from then on it is
// changed only through that environment's object commands and released with
// TovrinRendererObject::Release. The environment blends two of them into a
// third while the scene moves from one set to the next (Blend, render thread).

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/TovrinRendererObject.h"

#include <cstdint>

class GLTexture;
struct SceneParameterValues;

class SceneParametersRenderObject : public TovrinRendererObject {
public:
    static constexpr int kToneMappingEntries = 1024;
    static constexpr int kColorLookupEntries = 64;
    static constexpr int kRGBShiftEntries = 64;

    // Both textures null; call SetDefaults or CopyFromTemplate next.
    SceneParametersRenderObject();
    // Drops both texture references.
    ~SceneParametersRenderObject() override;

    // The built-in set (what the renderer uses with no set at all).
    void SetDefaults();
    // Bakes the authored values; the cloud and layer textures are taken from
    // their resources and referenced (on the render thread, in the frame's
    // task stream with inFrame).
    void CopyFromTemplate(const SceneParameterValues& values, uint8_t inFrame);
    // Render thread: drop the held reference, keep and reference the new one.
    void SetCloudTexture(GLTexture* texture);
    void SetLayerTexture(GLTexture* texture);
    // This object becomes the blend of a and b at t (render thread).
    void Blend(const SceneParametersRenderObject& a, const SceneParametersRenderObject& b, float t);
    // Render thread: takes from p the groups its switches mark (sun, cloud
    // texture and colour, cloud projection, layer texture and colour, layer
    // projection) and every value outside those groups (fog, glow, grading,
    // ...); an unmarked group keeps what this object holds.
    void TakeMarkedGroups(const SceneParametersRenderObject& p);

    // Switches
    uint8_t affectsSun = 0;
    uint8_t affectsTextureAndColor = 0;
    uint8_t affectsProjection = 0;
    uint8_t affectsLayerTexture = 0;
    uint8_t affectsLayerProjection = 0;
    // Sun
    Vector lightColor;
    Vector specularColor;
    float lightYaw = 0.0f;
    float lightPitch = 0.0f;
    float specularYaw = 0.0f;
    float specularPitch = 0.0f;
    Vector secondaryColor;
    Vector sideColor;
    float wrapAroundFactor = 0.0f;
    float shadowStrength = 0.0f;
    Vector lightDirection;
    Vector specularDirection;
    // Post-process
    Vector toneMapping[kToneMappingEntries];
    float exposure = 1.0f;
    Vector colorLookup[kColorLookupEntries];
    Vector excludeColor0;
    Vector excludeColor1;
    float excludeColor0FalloffStart = 0.0f;
    float excludeColor0FalloffEnd = 0.0f;
    float excludeColor1FalloffStart = 0.0f;
    float excludeColor1FalloffEnd = 0.0f;
    Vector fogColor;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float glowThreshold = 0.0f;
    float glowSoftness = 0.0f;
    Vector glowColor;
    float vignetteStart = 0.0f;
    float vignetteEnd = 0.0f;
    float vignetteAspect = 0.0f;
    Vector topColor;
    Vector bottomColor;
    float imageLocalContrast = 0.0f;
    float imageLocalContrastVariation = 0.0f;
    float imageContrast = 0.0f;
    float imageSaturation = 0.0f;
    float lowSpecContrastMultiplier = 0.0f;
    float lowSpecSaturationMultiplier = 0.0f;
    float iPad2SquareContrastFactor = 0.0f;
    float iPad2Brightness = 0.0f;
    float zoomBlurStrength = 0.0f;
    float zoomBlurSourceRatio = 0.0f;
    float zoomBlurBlurredRatio = 0.0f;
    float sharpenStrength = 0.0f;
    float battleModeDesaturation = 0.0f;
    // Diffuse (handed to every drawn object), no-blur, low-spec, SFX.
    Vector colorMultipliers[4];
    uint8_t srgb = 1;
    uint8_t fxaaEnabled = 0;
    float subpixAliasing = 0.0f;
    float edgeThreshold = 0.0f;
    float edgeThresholdMin = 0.0f;
    float consoleSubpixAliasing = 0.0f;
    float consoleEdgeThreshold = 0.0f;
    float consoleEdgeThresholdMin = 0.0f;
    float ssaoIntensity = 0.0f;
    float ssaoRadius = 0.0f;
    uint8_t ssaoUseNormalMaps = 0;
    float ssaoDecreaseWithLighting = 0.0f;
    float rgbShift[kRGBShiftEntries] = {};
    // Clouds
    Vector cloudColor;
    Vector cloudDrift;
    float cloudYaw = 0.0f;
    float cloudPitch = 0.0f;
    float cloudScale = 0.0f;
    float cloudRotation = 0.0f;
    Matrix cloudMatrix;
    Vector layerColor;
    Vector layerDrift;
    float layerHeight = 0.0f;
    float layerScale = 0.0f;
    float layerRotation = 0.0f;
    Matrix layerMatrix;

    GLTexture* GetCloudTexture() const { return cloudTexture_; }
    GLTexture* GetLayerTexture() const { return layerTexture_; }

    // The derived parts, from the angles and projection values.
    void ComputeDirections();
    void ComputeCloudMatrices();

private:
    GLTexture* cloudTexture_ = nullptr;
    GLTexture* layerTexture_ = nullptr;
};

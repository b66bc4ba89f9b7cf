#pragma once
// The authored values of one scene parameter set (sun, clouds, fog, glow,
// tone mapping, colour grading, vignette, zoom blur, anti-aliasing, SSAO and
// device adjustments), with the defaults a new set starts from.
//
// The scene side's SceneParametersTemplate holds these as its reflected
// properties; the renderer bakes them into a SceneParametersRenderObject.
// Keeping the plain values here lets the render side read them without
// knowing entity templates.

#include "core/math/Envelope.h"
#include "core/math/HDRColor.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"

#include <cstdint>

class Resource;

enum SceneTwoSidedMode : uint32_t {
    SCENETWOSIDED_SINGLE = 0,
    SCENETWOSIDED_DOUBLE = 1,
    SCENETWOSIDED_GOOCH = 2,
};

// A key of a curve at a time in seconds and a position (-1 appends); the key
// times stay strictly increasing: a key at the time of another, or appended
// at or before the last key's time, is refused (false), as is a negative time.
template <class TValue>
bool InsertEnvelopeKey(TEnvelope<TValue>& envelope, const TValue& value, float seconds, int position = -1)
{
    if (seconds < 0.0f)
        return false;
    const uint32_t time = uint32_t(seconds * ENVELOPE_TIME_UNITS_PER_SECOND);
    DynArray<uint32_t>& times = envelope.GetKeyTimes();
    const int count = times.Count();
    if (position >= 0 && position < count) {
        if (position > 0 && !(times[position - 1] < time))
            return false;
        if (!(times[position] > time))
            return false;
        times.Insert(position, time);
        envelope.GetKeys().Insert(position, value);
        envelope.GetKeyFlags().Insert(position, uint8_t(0));
        return true;
    }
    if (count > 0 && !(times[count - 1] < time))
        return false;
    envelope.AddKey(time, value, 0);
    return true;
}

struct SceneParameterValues {
    SceneParameterValues();

    float attackTime = 1.0f;
    // SUN
    bool affectsSun = false;
    float lightYaw = 0.0f;
    float lightPitch = 45.0f;
    HDRColor color = HDRColor(255, 255, 255, 255, 1.0f);
    uint32_t twoSidedMode = SCENETWOSIDED_SINGLE;
    float wrapAroundFactor = 0.0f;
    HDRColor secondaryColor = HDRColor(63, 63, 63, 0, 1.0f);
    HDRColor sideColor = HDRColor(0, 0, 0, 0, 1.0f);
    float shadowStrength = 0.5f;
    // Specular
    bool separateSpecularParams = false;
    float specularYaw = 0.0f;
    float specularPitch = 45.0f;
    HDRColor specularColor = HDRColor(255, 255, 255, 255, 1.0f);
    float specularMultiplier = 1.0f;
    // Cloud look and projection
    bool affectsTextureAndColor = false;
    NameString cloudTextureFileName;
    HDRColor cloudColor = HDRColor(255, 255, 255, 255, 1.0f);
    bool affectsProjection = false;
    float cloudProjectionYaw = 0.0f;
    float cloudProjectionPitch = 60.0f;
    float cloudProjectionScale = 10.0f;
    float cloudProjectionRotation = 0.0f;
    Vector cloudDrift = Vector(0, 0, 0, 0);
    // Layer clouds
    bool affectsLayerTexture = false;
    NameString layerTextureFileName;
    HDRColor layerCloudColor = HDRColor(255, 255, 255, 255, 1.0f);
    bool affectsLayerProjection = false;
    float layerCloudHeight = 50.0f;
    float layerProjectionScale = 10.0f;
    float layerProjectionRotation = 0.0f;
    Vector layerCloudDrift = Vector(0, 0, 0, 0);
    // Fog
    HDRColor fogColor = HDRColor(255, 255, 255, 255, 1.0f);
    float fogStart = 700.0f;
    float fogEnd = 1500.0f;
    // Glow
    float glowThreshold = 0.8f;
    float glowSoftness = 2.0f;
    HDRColor glowColor = HDRColor(255, 255, 255, 255, 1.0f);
    // Tone mapping
    TEnvelopeVector toneMappingCurve;
    float exposition = 1.0f;
    bool srgb = true;
    HDRColor lowSpecModeColorCorrection = HDRColor(255, 255, 255, 255, 1.0f);
    // Color lookup
    TEnvelopeHDRColor colorLookupCurve;
    HDRColor excludeColor0 = HDRColor(0, 0, 0, 0, 1.0f);
    HDRColor excludeColor1 = HDRColor(0, 0, 0, 0, 1.0f);
    float excludeColor0FalloffStart = 0.0f;
    float excludeColor0FalloffEnd = 0.0f;
    float excludeColor1FalloffStart = 0.0f;
    float excludeColor1FalloffEnd = 0.0f;
    // Screen color
    HDRColor topColor = HDRColor(0, 0, 0, 0, 1.0f);
    HDRColor bottomColor = HDRColor(0, 0, 0, 0, 1.0f);
    // Vignette
    float vignetteStart = 0.0f;
    float vignetteEnd = 0.1f;
    float vignetteAspect = 0.8f;
    // Contrast and saturation
    float imageLocalContrast = 1.0f;
    float imageLocalContrastVariation = 0.9f;
    float imageContrast = 1.0f;
    float imageSaturation = 1.0f;
    float lowSpecContrastMultiplier = 1.0f;
    float lowSpecSaturationMultiplier = 1.0f;
    // Zoom blur
    float zoomBlurStrength = 0.0f;
    float zoomBlurSourceRatio = 0.0f;
    float zoomBlurBlurredRatio = 1.0f;
    float macZoomBlurSourceRatioMultiplier = 1.5f;
    float macZoomBlurBlurredRatioMultiplier = 0.8f;
    HDRColor noBlurColorCorrection = HDRColor(255, 255, 255, 255, 1.0f);
    // Sharpen
    float sharpenStrength = 0.0f;
    // RGB shift
    TEnvelopeVector rgbShiftScaleCurve;
    float rgbShiftScaleCurveLength = 1.0f;
    // FXAA
    bool fxaaEnabled = false;
    float subpixAliasing = 0.75f;
    float edgeThreshold = 0.125f;
    float edgeThresholdMin = 0.0625f;
    float consoleSubpixAliasing = 0.5f;
    float consoleEdgeThreshold = 0.125f;
    float consoleEdgeThresholdMin = 0.05f;
    // SSAO
    float ssaoIntensity = 0.0f;
    float ssaoRadius = 15.0f;
    bool ssaoUseNormalMaps = true;
    float ssaoDecreaseWithLighting = 0.0f;
    // Shader effect
    float battleModeDesaturation = 0.0f;
    HDRColor diffuseColorMultiplier = HDRColor(255, 255, 255, 255, 1.0f);
    HDRColor sfxColorMultiplier = HDRColor(255, 255, 255, 255, 1.0f);
    // iOS specific
    float iPad2SquareContrastFactor = 0.0f;
    float iPad2Brightness = 1.0f;

    // Not reflected: the texture resources of the two cloud names (null
    // when a name is empty or its texture is not loaded).
    Resource* cloudTexture = nullptr;
    Resource* layerTexture = nullptr;
};

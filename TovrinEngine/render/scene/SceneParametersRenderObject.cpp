#include "render/scene/SceneParametersRenderObject.h"

#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/scene/SceneParameterValues.h"
#include "render/textures/TextureResource.h"

#include <algorithm>
#include <cmath>

namespace {

// The product a x b in the row-vector sense: a point goes through a, then b.
Matrix Product(const Matrix& a, const Matrix& b)
{
    Matrix m;
    m.Mul(b, a);
    return m;
}

Vector Lerp(const Vector& a, const Vector& b, float t)
{
    return a * (1.0f - t) + b * t;
}

float Lerp(float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

Vector Clamp01(const Vector& v)
{
    return Vector(std::clamp(v.x, 0.0f, 1.0f), std::clamp(v.y, 0.0f, 1.0f), std::clamp(v.z, 0.0f, 1.0f),
                  std::clamp(v.w, 0.0f, 1.0f));
}

// (0, 0, 1, 0) turned about X by the pitch, then about Y by the yaw.
Vector DirectionOf(float yaw, float pitch)
{
    Vector direction(0, 0, 1, 0);
    Matrix rotation;
    rotation.LoadXRotation(pitch);
    direction.TransformDirection(rotation);
    rotation.LoadYRotation(yaw);
    direction.TransformDirection(rotation);
    direction.w = 0.0f;
    return direction;
}

GLTexture* TextureOf(Resource* resource)
{
    const auto* texture = dynamic_cast<TextureResource*>(resource);
    return texture ? texture->GetTexture() : nullptr;
}

// Samples a curve at times start, start + step, ... in order, moving one
// cursor forward (the envelope's cursor only runs forwards).
template <class Envelope, class Out, class Convert>
void SampleCurve(const Envelope& curve, int count, float step, Out* out, Convert convert)
{
    EnvelopeCursor cursor;
    curve.ResetCursor(cursor);
    float time = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float target = float(i) * step;
        curve.AdvanceCursor(cursor, target - time);
        time = target;
        out[i] = convert(curve.Evaluate(cursor));
    }
}

}  // namespace

SceneParametersRenderObject::SceneParametersRenderObject() = default;

SceneParametersRenderObject::~SceneParametersRenderObject()
{
    TovrinRenderer::ReleaseBuffer(cloudTexture_);
    TovrinRenderer::ReleaseBuffer(layerTexture_);
}

void SceneParametersRenderObject::SetCloudTexture(GLTexture* texture)
{
    if (texture)
        texture->AddRef();
    TovrinRenderer::ReleaseBuffer(cloudTexture_);
    cloudTexture_ = texture;
}

void SceneParametersRenderObject::SetLayerTexture(GLTexture* texture)
{
    if (texture)
        texture->AddRef();
    TovrinRenderer::ReleaseBuffer(layerTexture_);
    layerTexture_ = texture;
}

void SceneParametersRenderObject::ComputeDirections()
{
    lightDirection = DirectionOf(lightYaw, lightPitch);
    specularDirection = DirectionOf(specularYaw, specularPitch);
}

void SceneParametersRenderObject::ComputeCloudMatrices()
{
    Matrix rotationX;
    Matrix rotationY;
    Matrix rotationZ;
    Matrix scale;
    rotationX.LoadXRotation(-cloudPitch);
    rotationY.LoadYRotation(-cloudYaw);
    rotationZ.LoadZRotation(cloudRotation);
    scale.LoadScale(1.0f / cloudScale);
    cloudMatrix = Product(Product(Product(rotationX, rotationY), rotationZ), scale);
    // A layer scale of 0 gives an infinite scale, as the formula says.
    scale.LoadScale(1.0f / layerScale);
    rotationZ.LoadZRotation(layerRotation);
    layerMatrix = Product(scale, rotationZ);
}

void SceneParametersRenderObject::SetDefaults()
{
    affectsSun = affectsTextureAndColor = affectsProjection = affectsLayerTexture = affectsLayerProjection = 0;
    lightColor = Vector(1, 1, 1, 1);
    specularColor = Vector(0, 0, 0, 0);
    lightYaw = 0.0f;
    lightPitch = 45.0f;
    specularYaw = specularPitch = 0.0f;
    secondaryColor = sideColor = Vector(0, 0, 0, 0);
    wrapAroundFactor = shadowStrength = 0.0f;
    ComputeDirections();
    for (int i = 0; i < kToneMappingEntries; ++i)
        toneMapping[i] = Vector::Splat(float(i) / 255.75f);
    exposure = 1.0f;
    for (int i = 0; i < kColorLookupEntries; ++i)
        colorLookup[i] = Vector::Splat(float(i) / 63.0f);
    excludeColor0 = excludeColor1 = Vector(0, 0, 0, 0);
    excludeColor0FalloffStart = excludeColor0FalloffEnd = excludeColor1FalloffStart = excludeColor1FalloffEnd = 0.0f;
    fogColor = Vector(1, 1, 1, 1);
    fogStart = 700.0f;
    fogEnd = 1500.0f;
    glowThreshold = 0.8f;
    glowSoftness = 2.0f;
    glowColor = Vector(1, 1, 1, 1);
    vignetteStart = 0.0f;
    vignetteEnd = 0.1f;
    vignetteAspect = 0.8f;
    topColor = bottomColor = Vector(0, 0, 0, 0);
    imageLocalContrast = 1.0f;
    imageLocalContrastVariation = 0.9f;
    imageContrast = imageSaturation = 1.0f;
    lowSpecContrastMultiplier = lowSpecSaturationMultiplier = 1.0f;
    iPad2SquareContrastFactor = 0.0f;
    iPad2Brightness = 1.0f;
    zoomBlurStrength = zoomBlurSourceRatio = 0.0f;
    zoomBlurBlurredRatio = 1.0f;
    sharpenStrength = battleModeDesaturation = 0.0f;
    srgb = 1;
    for (Vector& multiplier : colorMultipliers)
        multiplier = Vector(1, 1, 1, 1);
    fxaaEnabled = 0;
    subpixAliasing = 0.75f;
    edgeThreshold = 0.125f;
    edgeThresholdMin = 0.0625f;
    consoleSubpixAliasing = 0.5f;
    consoleEdgeThreshold = 0.125f;
    consoleEdgeThresholdMin = 0.05f;
    ssaoIntensity = 0.0f;
    ssaoRadius = 15.0f;
    ssaoUseNormalMaps = 0;
    ssaoDecreaseWithLighting = 0.0f;
    std::fill(rgbShift, rgbShift + kRGBShiftEntries, 0.0f);
    cloudColor = cloudDrift = Vector(0, 0, 0, 0);
    cloudYaw = 0.0f;
    cloudPitch = 60.0f;
    cloudScale = 5.0f;
    cloudRotation = 0.0f;
    layerColor = layerDrift = Vector(0, 0, 0, 0);
    layerHeight = layerScale = layerRotation = 0.0f;
    ComputeCloudMatrices();
}

void SceneParametersRenderObject::CopyFromTemplate(const SceneParameterValues& v, uint8_t inFrame)
{
    affectsSun = v.affectsSun;
    affectsTextureAndColor = v.affectsTextureAndColor;
    affectsProjection = v.affectsProjection;
    affectsLayerTexture = v.affectsLayerTexture;
    affectsLayerProjection = v.affectsLayerProjection;

    // Sun
    lightColor = v.color.ToVector();
    const float specularMultiplier = v.specularMultiplier;
    specularColor = (v.separateSpecularParams ? v.specularColor.ToVector() : lightColor) * specularMultiplier;
    lightYaw = v.lightYaw;
    lightPitch = v.lightPitch;
    specularYaw = v.separateSpecularParams ? v.specularYaw : v.lightYaw;
    specularPitch = v.separateSpecularParams ? v.specularPitch : v.lightPitch;
    switch (v.twoSidedMode) {
    case SCENETWOSIDED_DOUBLE:
        secondaryColor = v.secondaryColor.ToVector();
        sideColor = Vector(0, 0, 0, 0);
        break;
    case SCENETWOSIDED_GOOCH:
        secondaryColor = v.secondaryColor.ToVector();
        sideColor = secondaryColor * 0.5f + lightColor * 0.5f;
        break;
    default: secondaryColor = sideColor = Vector(0, 0, 0, 0); break;
    }
    const Vector authoredSide = v.sideColor.ToVector();
    const float sideAlpha = authoredSide.w;
    sideColor = authoredSide * sideAlpha + sideColor * (1.0f - sideAlpha);
    wrapAroundFactor = v.wrapAroundFactor;
    shadowStrength = v.shadowStrength;
    ComputeDirections();

    // Post-process
    SampleCurve(v.toneMappingCurve, kToneMappingEntries, 4.0f / 1023.0f, toneMapping,
                [](const Vector& value) { return Clamp01(value); });
    exposure = v.exposition;
    SampleCurve(v.colorLookupCurve, kColorLookupEntries, 1.0f / 63.0f, colorLookup,
                [](const HDRColor& value) { return Clamp01(value.ToVector()); });
    excludeColor0 = v.excludeColor0.ToVector();
    excludeColor1 = v.excludeColor1.ToVector();
    excludeColor0FalloffStart = v.excludeColor0FalloffStart;
    excludeColor0FalloffEnd = v.excludeColor0FalloffEnd;
    excludeColor1FalloffStart = v.excludeColor1FalloffStart;
    excludeColor1FalloffEnd = v.excludeColor1FalloffEnd;
    fogColor = v.fogColor.ToVector();
    fogStart = v.fogStart;
    fogEnd = v.fogEnd;
    glowThreshold = v.glowThreshold;
    glowSoftness = v.glowSoftness;
    glowColor = v.glowColor.ToVector();
    vignetteStart = v.vignetteStart;
    vignetteEnd = v.vignetteEnd;
    vignetteAspect = v.vignetteAspect;
    topColor = v.topColor.ToVector();
    bottomColor = v.bottomColor.ToVector();
    imageLocalContrast = v.imageLocalContrast;
    imageLocalContrastVariation = v.imageLocalContrastVariation;
    imageContrast = v.imageContrast;
    imageSaturation = v.imageSaturation;
    lowSpecContrastMultiplier = v.lowSpecContrastMultiplier;
    lowSpecSaturationMultiplier = v.lowSpecSaturationMultiplier;
    iPad2SquareContrastFactor = v.iPad2SquareContrastFactor;
    iPad2Brightness = v.iPad2Brightness;
    zoomBlurStrength = v.zoomBlurStrength;
    zoomBlurSourceRatio = v.zoomBlurSourceRatio;
    zoomBlurBlurredRatio = v.zoomBlurBlurredRatio;
    sharpenStrength = v.sharpenStrength;
    battleModeDesaturation = v.battleModeDesaturation;
    colorMultipliers[0] = v.diffuseColorMultiplier.ToVector();
    colorMultipliers[1] = v.noBlurColorCorrection.ToVector();
    colorMultipliers[2] = v.lowSpecModeColorCorrection.ToVector();
    colorMultipliers[3] = v.sfxColorMultiplier.ToVector();
    srgb = v.srgb;
    fxaaEnabled = v.fxaaEnabled;
    subpixAliasing = v.subpixAliasing;
    edgeThreshold = v.edgeThreshold;
    edgeThresholdMin = v.edgeThresholdMin;
    consoleSubpixAliasing = v.consoleSubpixAliasing;
    consoleEdgeThreshold = v.consoleEdgeThreshold;
    consoleEdgeThresholdMin = v.consoleEdgeThresholdMin;
    ssaoIntensity = v.ssaoIntensity;
    ssaoRadius = v.ssaoRadius;
    ssaoUseNormalMaps = v.ssaoUseNormalMaps;
    ssaoDecreaseWithLighting = v.ssaoDecreaseWithLighting;

    // The RGB shift curve repeats every "RGB shift scale curve length".
    {
        const TEnvelopeVector& curve = v.rgbShiftScaleCurve;
        const float length = v.rgbShiftScaleCurveLength;
        EnvelopeCursor cursor;
        curve.ResetCursor(cursor);
        float time = 0.0f;
        for (int i = 0; i < kRGBShiftEntries; ++i) {
            rgbShift[i] = curve.Evaluate(cursor).x;
            const float step = 5.0f / 63.0f;
            time += step;
            if (length > 0.0f && time > length) {
                // The remainder in (0, length], computed at once: the
                // length comes from data, and subtracting a tiny one would
                // take forever or never change the time at all.
                time = std::fmod(time, length);
                if (time <= 0.0f)
                    time = length;
                curve.ResetCursor(cursor);
                curve.AdvanceCursor(cursor, time);
            } else {
                curve.AdvanceCursor(cursor, step);
            }
        }
    }

    // Clouds
    const bool hasCloudTexture = v.cloudTexture != nullptr;
    const bool hasLayerTexture = v.layerTexture != nullptr;
    cloudColor = hasCloudTexture ? v.cloudColor.ToVector() : Vector(0, 0, 0, 0);
    cloudDrift = v.cloudDrift;
    cloudYaw = v.cloudProjectionYaw;
    cloudPitch = v.cloudProjectionPitch;
    cloudScale = v.cloudProjectionScale;
    cloudRotation = v.cloudProjectionRotation;
    layerColor = hasLayerTexture ? v.layerCloudColor.ToVector() : Vector(0, 0, 0, 0);
    layerDrift = v.layerCloudDrift;
    layerHeight = v.layerCloudHeight;
    layerScale = v.layerProjectionScale;
    layerRotation = v.layerProjectionRotation;
    ComputeCloudMatrices();

    // The textures are referenced on the render thread; without a running
    // renderer there is no GPU texture to hold.
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted())
        return;
    cloudTexture_ = TextureOf(v.cloudTexture);
    layerTexture_ = TextureOf(v.layerTexture);
    if (cloudTexture_)
        renderer->AddRefOnRenderThread(cloudTexture_, inFrame != 0);
    if (layerTexture_)
        renderer->AddRefOnRenderThread(layerTexture_, inFrame != 0);
}

void SceneParametersRenderObject::Blend(const SceneParametersRenderObject& a, const SceneParametersRenderObject& b,
                                        float t)
{
    affectsSun = b.affectsSun;
    affectsTextureAndColor = b.affectsTextureAndColor;
    affectsProjection = b.affectsProjection;
    affectsLayerTexture = b.affectsLayerTexture;
    affectsLayerProjection = b.affectsLayerProjection;

    lightColor = Lerp(a.lightColor, b.lightColor, t);
    specularColor = Lerp(a.specularColor, b.specularColor, t);
    lightYaw = Lerp(a.lightYaw, b.lightYaw, t);
    lightPitch = Lerp(a.lightPitch, b.lightPitch, t);
    specularYaw = Lerp(a.specularYaw, b.specularYaw, t);
    specularPitch = Lerp(a.specularPitch, b.specularPitch, t);
    secondaryColor = Lerp(a.secondaryColor, b.secondaryColor, t);
    sideColor = Lerp(a.sideColor, b.sideColor, t);
    wrapAroundFactor = Lerp(a.wrapAroundFactor, b.wrapAroundFactor, t);
    shadowStrength = Lerp(a.shadowStrength, b.shadowStrength, t);
    ComputeDirections();

    for (int i = 0; i < kToneMappingEntries; ++i)
        toneMapping[i] = Lerp(a.toneMapping[i], b.toneMapping[i], t);
    exposure = Lerp(a.exposure, b.exposure, t);
    for (int i = 0; i < kColorLookupEntries; ++i)
        colorLookup[i] = Lerp(a.colorLookup[i], b.colorLookup[i], t);
    excludeColor0 = Lerp(a.excludeColor0, b.excludeColor0, t);
    excludeColor1 = Lerp(a.excludeColor1, b.excludeColor1, t);
    excludeColor0FalloffStart = Lerp(a.excludeColor0FalloffStart, b.excludeColor0FalloffStart, t);
    excludeColor0FalloffEnd = Lerp(a.excludeColor0FalloffEnd, b.excludeColor0FalloffEnd, t);
    excludeColor1FalloffStart = Lerp(a.excludeColor1FalloffStart, b.excludeColor1FalloffStart, t);
    excludeColor1FalloffEnd = Lerp(a.excludeColor1FalloffEnd, b.excludeColor1FalloffEnd, t);
    fogColor = Lerp(a.fogColor, b.fogColor, t);
    fogStart = Lerp(a.fogStart, b.fogStart, t);
    fogEnd = Lerp(a.fogEnd, b.fogEnd, t);
    glowThreshold = Lerp(a.glowThreshold, b.glowThreshold, t);
    glowSoftness = Lerp(a.glowSoftness, b.glowSoftness, t);
    glowColor = Lerp(a.glowColor, b.glowColor, t);
    vignetteStart = Lerp(a.vignetteStart, b.vignetteStart, t);
    vignetteEnd = Lerp(a.vignetteEnd, b.vignetteEnd, t);
    vignetteAspect = Lerp(a.vignetteAspect, b.vignetteAspect, t);
    topColor = Lerp(a.topColor, b.topColor, t);
    bottomColor = Lerp(a.bottomColor, b.bottomColor, t);
    imageLocalContrast = Lerp(a.imageLocalContrast, b.imageLocalContrast, t);
    imageLocalContrastVariation = Lerp(a.imageLocalContrastVariation, b.imageLocalContrastVariation, t);
    imageContrast = Lerp(a.imageContrast, b.imageContrast, t);
    imageSaturation = Lerp(a.imageSaturation, b.imageSaturation, t);
    lowSpecContrastMultiplier = Lerp(a.lowSpecContrastMultiplier, b.lowSpecContrastMultiplier, t);
    lowSpecSaturationMultiplier = Lerp(a.lowSpecSaturationMultiplier, b.lowSpecSaturationMultiplier, t);
    iPad2SquareContrastFactor = Lerp(a.iPad2SquareContrastFactor, b.iPad2SquareContrastFactor, t);
    iPad2Brightness = Lerp(a.iPad2Brightness, b.iPad2Brightness, t);
    zoomBlurStrength = Lerp(a.zoomBlurStrength, b.zoomBlurStrength, t);
    // A zoom blur that fades in or out keeps the ratios of the side that has one.
    if (!(a.zoomBlurStrength > 0.0f)) {
        zoomBlurSourceRatio = b.zoomBlurSourceRatio;
        zoomBlurBlurredRatio = b.zoomBlurBlurredRatio;
    } else if (!(b.zoomBlurStrength > 0.0f)) {
        zoomBlurSourceRatio = t + (1.0f - t) * a.zoomBlurSourceRatio;
        zoomBlurBlurredRatio = (1.0f - t) * a.zoomBlurBlurredRatio;
    } else {
        zoomBlurSourceRatio = Lerp(a.zoomBlurSourceRatio, b.zoomBlurSourceRatio, t);
        zoomBlurBlurredRatio = Lerp(a.zoomBlurBlurredRatio, b.zoomBlurBlurredRatio, t);
    }
    sharpenStrength = Lerp(a.sharpenStrength, b.sharpenStrength, t);
    battleModeDesaturation = Lerp(a.battleModeDesaturation, b.battleModeDesaturation, t);
    for (int i = 0; i < 4; ++i)
        colorMultipliers[i] = Lerp(a.colorMultipliers[i], b.colorMultipliers[i], t);
    for (int i = 0; i < kRGBShiftEntries; ++i)
        rgbShift[i] = Lerp(a.rgbShift[i], b.rgbShift[i], t);

    // Switches of the anti-aliasing and SSAO are not blended.
    srgb = b.srgb;
    fxaaEnabled = b.fxaaEnabled;
    subpixAliasing = b.subpixAliasing;
    edgeThreshold = b.edgeThreshold;
    edgeThresholdMin = b.edgeThresholdMin;
    consoleSubpixAliasing = b.consoleSubpixAliasing;
    consoleEdgeThreshold = b.consoleEdgeThreshold;
    consoleEdgeThresholdMin = b.consoleEdgeThresholdMin;
    ssaoIntensity = b.ssaoIntensity;
    ssaoRadius = b.ssaoRadius;
    ssaoUseNormalMaps = b.ssaoUseNormalMaps;
    ssaoDecreaseWithLighting = b.ssaoDecreaseWithLighting;

    cloudColor = Lerp(a.cloudColor, b.cloudColor, t);
    cloudDrift = Lerp(a.cloudDrift, b.cloudDrift, t);
    cloudYaw = Lerp(a.cloudYaw, b.cloudYaw, t);
    cloudPitch = Lerp(a.cloudPitch, b.cloudPitch, t);
    cloudScale = Lerp(a.cloudScale, b.cloudScale, t);
    cloudRotation = Lerp(a.cloudRotation, b.cloudRotation, t);
    layerColor = Lerp(a.layerColor, b.layerColor, t);
    layerDrift = Lerp(a.layerDrift, b.layerDrift, t);
    layerHeight = Lerp(a.layerHeight, b.layerHeight, t);
    layerScale = Lerp(a.layerScale, b.layerScale, t);
    layerRotation = Lerp(a.layerRotation, b.layerRotation, t);
    ComputeCloudMatrices();
    SetCloudTexture(b.cloudTexture_);
    SetLayerTexture(b.layerTexture_);
}

void SceneParametersRenderObject::TakeMarkedGroups(const SceneParametersRenderObject& p)
{
    // What this object holds of each group, put back where p leaves it unmarked.
    const Vector sunVectors[4] = {lightColor, specularColor, secondaryColor, sideColor};
    const float sunFloats[6] = {lightYaw, lightPitch, specularYaw, specularPitch, wrapAroundFactor, shadowStrength};
    const Vector cloudLook[2] = {cloudColor, cloudDrift};
    const float cloudProjection[4] = {cloudYaw, cloudPitch, cloudScale, cloudRotation};
    const Vector layerLook[2] = {layerColor, layerDrift};
    const float layerProjection[3] = {layerHeight, layerScale, layerRotation};
    GLTexture* keptCloud = cloudTexture_;
    GLTexture* keptLayer = layerTexture_;
    if (keptCloud)
        keptCloud->AddRef();
    if (keptLayer)
        keptLayer->AddRef();

    Blend(p, p, 1.0f);

    if (!p.affectsSun) {
        lightColor = sunVectors[0];
        specularColor = sunVectors[1];
        secondaryColor = sunVectors[2];
        sideColor = sunVectors[3];
        lightYaw = sunFloats[0];
        lightPitch = sunFloats[1];
        specularYaw = sunFloats[2];
        specularPitch = sunFloats[3];
        wrapAroundFactor = sunFloats[4];
        shadowStrength = sunFloats[5];
    }
    if (!p.affectsTextureAndColor) {
        cloudColor = cloudLook[0];
        cloudDrift = cloudLook[1];
        SetCloudTexture(keptCloud);
    }
    if (!p.affectsProjection) {
        cloudYaw = cloudProjection[0];
        cloudPitch = cloudProjection[1];
        cloudScale = cloudProjection[2];
        cloudRotation = cloudProjection[3];
    }
    if (!p.affectsLayerTexture) {
        layerColor = layerLook[0];
        layerDrift = layerLook[1];
        SetLayerTexture(keptLayer);
    }
    if (!p.affectsLayerProjection) {
        layerHeight = layerProjection[0];
        layerScale = layerProjection[1];
        layerRotation = layerProjection[2];
    }
    ComputeDirections();
    ComputeCloudMatrices();
    TovrinRenderer::ReleaseBuffer(keptCloud);
    TovrinRenderer::ReleaseBuffer(keptLayer);
}

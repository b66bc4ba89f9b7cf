#include "render/lights/RenderLight.h"

#include "core/containers/IntrusiveList.h"

#include "render/GLResource.h"
#include "render/TovrinRenderer.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Softness leaves at least this much of the cone hard, so inner never meets outer.
constexpr float kMaxHardFraction = 0.999f;

IntrusiveList<RenderLight> gActive;
uint32_t gActiveChangeCounter = 0;

Vector Reciprocals(const Vector& v)
{
    auto inverse = [](float value) { return value != 0.0f ? 1.0f / value : 0.0f; };
    return Vector(inverse(v.x), inverse(v.y), inverse(v.z), inverse(v.w));
}

}  // namespace

struct RenderLight::SpotArguments {
    RenderLightPointValues values;
    float width;
    float softness;
};

struct RenderLight::TubeArguments {
    RenderLightPointValues values;
    float length;
};

RenderLight::RenderLight(uint32_t type) : type_(type)
{
    MarkCreated();
}

RenderLight::~RenderLight()
{
    SetMaskTexture(nullptr);
    Unlist();
}

// --- commands ---------------------------------------------------------------------------------------

void RenderLight::Post(uint32_t command, const void* arguments, uint32_t bytes)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer) {
        Apply(command, arguments);
        return;
    }
    if (!renderer->BeginObjectCommand(&RenderLight::HandleCommand, command, this, bytes))
        return;
    renderer->WriteTaskBytes(arguments, bytes);
}

void RenderLight::PostTransform(const Matrix& world)
{
    Post(RENDERLIGHTCOMMAND_TRANSFORM, &world, uint32_t(sizeof(world)));
}

void RenderLight::PostPoint(const RenderLightPointValues& values)
{
    Post(RENDERLIGHTCOMMAND_POINT, &values, uint32_t(sizeof(values)));
}

void RenderLight::PostSpot(const RenderLightPointValues& values, float width, float softness)
{
    const SpotArguments arguments{values, width, softness};
    Post(RENDERLIGHTCOMMAND_SPOT, &arguments, uint32_t(sizeof(arguments)));
}

void RenderLight::PostTube(const RenderLightPointValues& values, float length)
{
    const TubeArguments arguments{values, length};
    Post(RENDERLIGHTCOMMAND_TUBE, &arguments, uint32_t(sizeof(arguments)));
}

void RenderLight::PostDirectionalAmbient(const RenderLightAmbientValues& values)
{
    Post(RENDERLIGHTCOMMAND_DIRECTIONAL_AMBIENT, &values, uint32_t(sizeof(values)));
}

void RenderLight::Submit()
{
    if (TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance())
        renderer->SubmitLight(this);
}

void RenderLight::SetTransformNow(const Matrix& world)
{
    Apply(RENDERLIGHTCOMMAND_TRANSFORM, &world);
}

void RenderLight::SetPointNow(const RenderLightPointValues& values)
{
    Apply(RENDERLIGHTCOMMAND_POINT, &values);
}

void RenderLight::SetSpotNow(const RenderLightPointValues& values, float width, float softness)
{
    SpotArguments spot;
    spot.values = values;
    spot.width = width;
    spot.softness = softness;
    Apply(RENDERLIGHTCOMMAND_SPOT, &spot);
}

void RenderLight::Dispose()
{
    if (TovrinRenderer::GetRunningInstance())
        Release(true);
    else
        delete this;
}

void RenderLight::HandleCommand(TovrinRenderer&, uint32_t command, CommandQueue& reader)
{
    RenderLight* light = nullptr;
    if (!reader.ReadValue(light))
        return;
    // The largest argument record; each command reads exactly its own size.
    alignas(16) uint8_t arguments[sizeof(RenderLightAmbientValues) + sizeof(SpotArguments) + sizeof(Matrix)];
    uint32_t bytes = 0;
    switch (command) {
    case RENDERLIGHTCOMMAND_TRANSFORM: bytes = uint32_t(sizeof(Matrix)); break;
    case RENDERLIGHTCOMMAND_POINT: bytes = uint32_t(sizeof(RenderLightPointValues)); break;
    case RENDERLIGHTCOMMAND_SPOT: bytes = uint32_t(sizeof(SpotArguments)); break;
    case RENDERLIGHTCOMMAND_TUBE: bytes = uint32_t(sizeof(TubeArguments)); break;
    case RENDERLIGHTCOMMAND_DIRECTIONAL_AMBIENT: bytes = uint32_t(sizeof(RenderLightAmbientValues)); break;
    default: return;
    }
    // The arguments are read even for no light: what follows in the batch
    // starts after them.
    if (!reader.Read(arguments, bytes) || !light)
        return;
    light->Apply(command, arguments);
}

// --- render thread ------------------------------------------------------------------------------------

void RenderLight::Apply(uint32_t command, const void* arguments)
{
    switch (command) {
    case RENDERLIGHTCOMMAND_TRANSFORM:
        std::memcpy(&world_, arguments, sizeof(world_));
        RecomputeCoefficients();
        // A listed light stays listed; those who cache the list see it moved.
        if (listed_)
            ++gActiveChangeCounter;
        break;
    case RENDERLIGHTCOMMAND_POINT: {
        RenderLightPointValues values;
        std::memcpy(&values, arguments, sizeof(values));
        type_ = RENDERLIGHT_POINT;
        StorePointValues(values);
        RecomputeCoefficients();
        Unlist();
        break;
    }
    case RENDERLIGHTCOMMAND_SPOT: {
        SpotArguments spot;
        std::memcpy(&spot, arguments, sizeof(spot));
        type_ = RENDERLIGHT_SPOT;
        StorePointValues(spot.values);
        spotWidth_ = spot.width;
        spotSoftness_ = spot.softness;
        RecomputeCoefficients();
        Unlist();
        break;
    }
    case RENDERLIGHTCOMMAND_TUBE: {
        TubeArguments tube;
        std::memcpy(&tube, arguments, sizeof(tube));
        type_ = RENDERLIGHT_TUBE;
        StorePointValues(tube.values);
        tubeLength_ = tube.length;
        RecomputeCoefficients();
        Unlist();
        break;
    }
    case RENDERLIGHTCOMMAND_DIRECTIONAL_AMBIENT: {
        RenderLightAmbientValues values;
        std::memcpy(&values, arguments, sizeof(values));
        type_ = RENDERLIGHT_DIRECTIONAL_AMBIENT;
        color_ = values.color;
        secondaryColor_ = values.secondaryColor;
        sideColor_ = values.sideColor;
        specular_ = values.specular;
        twoSided_ = values.twoSidedMode;
        wrapAround_ = values.wrapAround;
        SetMaskTexture(values.maskTexture);
        maskParameters_ = values.maskParameters;
        maskScaleReciprocals_ = Reciprocals(values.maskScale);
        blockRenderingMask_ = values.blockRenderingMask;
        Enlist();
        ++gActiveChangeCounter;
        break;
    }
    default: break;
    }
}

void RenderLight::StorePointValues(const RenderLightPointValues& values)
{
    color_ = values.color;
    specular_ = values.specular;
    startFalloff_ = values.startFalloff;
    endFalloff_ = values.endFalloff;
    SetMaskTexture(values.maskTexture);
    maskParameters_ = values.maskParameters;
    maskScaleReciprocals_ = Reciprocals(values.maskScale);
}

void RenderLight::SetMaskTexture(GLTexture* texture)
{
    if (texture == maskTexture_)
        return;
    if (texture)
        texture->AddRef();
    if (maskTexture_)
        maskTexture_->Release();
    maskTexture_ = texture;
}

void RenderLight::RecomputeCoefficients()
{
    const Vector& axis = type_ == RENDERLIGHT_TUBE ? world_.v[0] : world_.v[2];
    const float scale = std::sqrt(axis.Dot3(axis));
    const float a = scale * startFalloff_;
    const float b = scale * endFalloff_;
    const float denominator = a * a - b * b;
    // Equal falloffs have no falloff band: the light ends there.
    k1_ = denominator != 0.0f ? 1.0f / denominator : 0.0f;
    k2_ = -b * b * k1_;
    k3_ = k4_ = 0.0f;
    if (type_ != RENDERLIGHT_SPOT)
        return;
    const float outer = std::cos(spotWidth_ * kDegreesToRadians);
    float hard = 1.0f - spotSoftness_;
    if (hard < 0.0f)
        hard = 0.0f;
    if (hard > kMaxHardFraction)
        hard = kMaxHardFraction;
    const float inner = std::cos(spotWidth_ * hard * kDegreesToRadians);
    const float cone = inner - outer;
    k3_ = cone != 0.0f ? 1.0f / cone : 0.0f;
    k4_ = -outer * k3_;
}

void RenderLight::Enlist()
{
    if (listed_)
        return;
    gActive.Append(this, &RenderLight::previous_, &RenderLight::next_);
    listed_ = true;
}

void RenderLight::Unlist()
{
    if (!listed_)
        return;
    gActive.Remove(this, &RenderLight::previous_, &RenderLight::next_);
    listed_ = false;
    ++gActiveChangeCounter;
}

RenderLight* RenderLight::GetFirstActiveLight()
{
    return gActive.first;
}

uint32_t RenderLight::GetActiveLightsChangeCounter()
{
    return gActiveChangeCounter;
}

#include "render/particles/ParticleVisibility.h"

#include "render/GLStateCache.h"

#include <cmath>

namespace {

// Node values this large could overflow a mix's difference; such a draw
// leaves nothing out.
constexpr float kLargestValue = 1.0e30f;

bool Usable(float value)
{
    return std::isfinite(value) && std::fabs(value) < kLargestValue;
}

float Clamped(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

}  // namespace

ParticleVisibility::ParticleVisibility(const Vector constants[12], const Vector& color, uint32_t blendMode,
                                       bool writesDepthOrStencil, float alphaTest)
{
    times_[0] = constants[0].y;
    times_[1] = constants[0].z;
    reciprocals_[0] = constants[9].x;
    reciprocals_[1] = constants[9].y;
    reciprocals_[2] = constants[9].z;
    bool usable = Usable(times_[0]) && Usable(times_[1]);
    for (float reciprocal : reciprocals_)
        usable = usable && Usable(reciprocal);
    for (int node = 0; node < 4; ++node) {
        const Vector& value = constants[1 + node];
        const float channels[4] = {value.x, value.y, value.z, value.w};
        for (int c = 0; c < 4; ++c) {
            colors_[c][node] = channels[c];
            usable = usable && Usable(channels[c]);
        }
    }
    sizes_[0] = constants[5].x;
    sizes_[1] = constants[5].y;
    sizes_[2] = constants[5].z;
    sizes_[3] = constants[5].w;
    for (float size : sizes_)
        usable = usable && Usable(size);
    const float constant[4] = {color.x, color.y, color.z, color.w};
    for (int c = 0; c < 4; ++c) {
        usable = usable && Usable(constant[c]);
        channelZero_[c] = constant[c] == 0.0f;
    }

    blendMode_ = blendMode;
    writes_ = writesDepthOrStencil;
    alphaTestDiscardsZero_ = alphaTest > 0.0f;
    mayLeaveOut_ = usable;
}

bool ParticleVisibility::SegmentPositions(float fraction, Positions& out) const
{
    if (std::isnan(fraction))
        return false;
    // As the shader: age = clamp(w, 0, 1); s1 = clamp(age * r1, 0, 1);
    // s2 = clamp((age - t1) * r2, 0, 1); s3 = clamp((age - t2) * r3, 0, 1).
    const float age = Clamped(fraction);
    const float first = age * reciprocals_[0];
    const float second = (age - times_[0]) * reciprocals_[1];
    const float third = (age - times_[1]) * reciprocals_[2];
    if (std::isnan(first) || std::isnan(second) || std::isnan(third))
        return false;
    out.s[0] = Clamped(first);
    out.s[1] = Clamped(second);
    out.s[2] = Clamped(third);
    return true;
}

bool ParticleVisibility::MixesToZero(const float nodes[4], const Positions& at)
{
    bool zero = nodes[0] == 0.0f;
    for (int segment = 0; segment < 3; ++segment) {
        const float s = at.s[segment];
        const bool endZero = nodes[segment + 1] == 0.0f;
        // mix(v, end, s): zero when both are, or at s = 0 with v zero, or at
        // s = 1 with end zero (v + 1 * (0 - v) and v * 0 + 0 * 1 are both 0).
        zero = (zero && endZero) || (s == 0.0f && zero) || (s == 1.0f && endZero);
    }
    return zero;
}

bool ParticleVisibility::LeavesNoMark(float fraction) const
{
    if (!mayLeaveOut_)
        return false;
    Positions at;
    if (!SegmentPositions(fraction, at))
        return false;
    if (MixesToZero(sizes_, at))
        return true;
    auto channelZero = [&](int c) { return channelZero_[c] || MixesToZero(colors_[c], at); };
    const bool alphaZero = channelZero(3);
    if (alphaZero && alphaTestDiscardsZero_)
        return true;
    if (writes_)
        return false;
    return GLStateCache::BlendLeavesTargetAsIs(
        blendMode_, alphaZero && channelZero(0) && channelZero(1) && channelZero(2), alphaZero);
}

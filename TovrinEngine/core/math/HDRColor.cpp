#include "core/math/HDRColor.h"

#include <algorithm>

namespace {

uint8_t ByteFromUnit(float value)
{
    value *= 255.0f;
    if (value < 0.0f)
        value = 0.0f;
    if (value > 255.0f)
        value = 255.0f;
    return uint8_t(value);
}

// The byte factor of a blend weight: t = 1 maps to 255 exactly. Curve
// parameters can stray slightly outside [0, 1]; a negative factor counts as 0
// and a huge one is capped so that the byte products cannot wrap.
unsigned BlendFactor(float t)
{
    const float k = t * 255.0f + 0.5f;
    if (!(k > 0.0f))
        return 0;
    return k < 65535.0f ? unsigned(k) : 65535u;
}

uint8_t AddScaledByte(uint8_t a, uint8_t b, unsigned k)
{
    return uint8_t(std::min(255u, a + b * k / 255u));
}

uint8_t ScaledByte(uint8_t b, unsigned k)
{
    const unsigned product = b * k;
    return product >= 65025u ? 255 : uint8_t(product / 255u);
}

uint8_t LerpByte(uint8_t a, uint8_t b, unsigned k)
{
    // Signed arithmetic truncating towards zero, so both directions end on b.
    return uint8_t(int(a) + (int(b) - int(a)) * int(k) / 255);
}

}  // namespace

void HDRColor::SetFromVector(const Vector& colour)
{
    const float brightness = std::max(1.0f, std::max(colour.x, std::max(colour.y, colour.z)));
    r = ByteFromUnit(colour.x / brightness);
    g = ByteFromUnit(colour.y / brightness);
    b = ByteFromUnit(colour.z / brightness);
    a = ByteFromUnit(colour.w);
    intensity = brightness;
}

Vector HDRColor::ToVector() const
{
    const float scale = intensity / 255.0f;
    return Vector(r * scale, g * scale, b * scale, a / 255.0f);
}

void HDRColor::Modulate(const HDRColor& o)
{
    r = uint8_t(r * o.r / 255);
    g = uint8_t(g * o.g / 255);
    b = uint8_t(b * o.b / 255);
    a = uint8_t(a * o.a / 255);
    intensity *= o.intensity;
}

void HDRColor::AddSaturate(const HDRColor& o)
{
    r = uint8_t(std::min(255, r + o.r));
    g = uint8_t(std::min(255, g + o.g));
    b = uint8_t(std::min(255, b + o.b));
    a = uint8_t(std::min(255, a + o.a));
    intensity += o.intensity;
}

void HDRColor::AddScaled(const HDRColor& o, float t)
{
    const unsigned k = BlendFactor(t);
    r = AddScaledByte(r, o.r, k);
    g = AddScaledByte(g, o.g, k);
    b = AddScaledByte(b, o.b, k);
    a = AddScaledByte(a, o.a, k);
    intensity += t * o.intensity;
}

void HDRColor::SetScaled(const HDRColor& o, float t)
{
    const unsigned k = BlendFactor(t);
    r = ScaledByte(o.r, k);
    g = ScaledByte(o.g, k);
    b = ScaledByte(o.b, k);
    a = ScaledByte(o.a, k);
    intensity = t * o.intensity;
}

void HDRColor::Lerp(const HDRColor& from, const HDRColor& to, float t)
{
    const unsigned k = BlendFactor(t);
    const HDRColor start = from;  // from may be this colour
    r = LerpByte(start.r, to.r, k);
    g = LerpByte(start.g, to.g, k);
    b = LerpByte(start.b, to.b, k);
    a = LerpByte(start.a, to.a, k);
    intensity = start.intensity + t * (to.intensity - start.intensity);
}

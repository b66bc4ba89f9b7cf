#pragma once
// Colour with over-bright range: bytes R, G, B, A (0-255) and a float
// intensity that multiplies R, G and B. A colour brighter than 1 keeps its hue
// in the bytes and its brightness in the intensity. 8 bytes, in this order.
//
// The blend operations take a factor t in [0, 1] as the byte factor
// k = (unsigned)(t * 255 + 0.5), so t = 1 reproduces the target bytes exactly.

#include "core/math/Vector.h"

#include <cstdint>

struct HDRColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    float intensity = 0.0f;

    constexpr HDRColor() = default;
    constexpr HDRColor(uint8_t r0, uint8_t g0, uint8_t b0, uint8_t a0, float intensity0)
        : r(r0), g(g0), b(b0), a(a0), intensity(intensity0)
    {
    }
    // From a colour Vector: I = max(1, x, y, z), bytes = lane / I * 255
    // (alpha = w * 255), clamped and truncated; intensity = I.
    explicit HDRColor(const Vector& colour) { SetFromVector(colour); }

    // Opaque white with intensity 1 (the default colour of entities and of
    // colour envelopes), and all zero.
    static const HDRColor WHITE;
    static const HDRColor ZERO;

    void SetFromVector(const Vector& colour);
    // (R/255 * I, G/255 * I, B/255 * I, A/255)
    Vector ToVector() const;

    // Each byte a * b / 255; intensities multiplied.
    void Modulate(const HDRColor& other);
    // Each byte min(255, a + b); intensities added.
    void AddSaturate(const HDRColor& other);
    // Each byte min(255, a + b * k / 255); intensity += t * other intensity.
    void AddScaled(const HDRColor& other, float t);
    // this = other scaled by t: bytes b * k / 255; intensity t * other's.
    void SetScaled(const HDRColor& other, float t);
    // this = a + (b - a) * t per byte (signed, truncated) and for the intensity.
    void Lerp(const HDRColor& from, const HDRColor& to, float t);

    bool operator==(const HDRColor& o) const
    {
        return r == o.r && g == o.g && b == o.b && a == o.a && intensity == o.intensity;
    }
    bool operator!=(const HDRColor& o) const { return !(*this == o); }
};

static_assert(sizeof(HDRColor) == 8, "HDRColor is four bytes and a float");

inline constexpr HDRColor HDRColor::WHITE{255, 255, 255, 255, 1.0f};
inline constexpr HDRColor HDRColor::ZERO{0, 0, 0, 0, 0.0f};

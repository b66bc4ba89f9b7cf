/*
 * Gives camera blends and shakes their easing weight and their clock, both chosen by bits of one
 * flag word.
 */
#include "scene/camera/CameraCurves.h"

#include "scene/camera/GameTimeSource.h"

#include <cmath>
#include <numbers>

float CameraCurveWeight(uint32_t curve, float f)
{
    constexpr float pi = std::numbers::pi_v<float>;
    switch (curve & GCCF_CURVEMASK) {
    case GCCF_HALFSINE: return std::sin(f * pi * 0.5f);
    case GCCF_INVHALFSINE: return 1.0f + std::sin(-(1.0f - f) * pi * 0.5f);
    case GCCF_SINE: return (std::sin((f - 0.5f) * pi) + 1.0f) * 0.5f;
    // Squaring f delays the rise: f = 0.5 gives about 0.146, where GCCF_SINE gives 0.5.
    case 4: return (std::sin((f * f - 0.5f) * pi) + 1.0f) * 0.5f;
    default: return f;
    }
}

Time CameraClockNow(uint32_t flags)
{
    GameTimeSource& time = GetGameTimeSource();
    // Tested first, so GCCF_GAMEPLAYTIME wins when both clock bits are set.
    if (flags & GCCF_GAMEPLAYTIME)
        return time.GetSmoothGameplayTime();
    if (flags & GCCF_SYSTEMTIME)
        return time.GetSystemTime();
    return time.GetSmoothGameTime();
}
